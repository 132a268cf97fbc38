#include <gtk/gtk.h>

#include "config/app_config.hpp"
#include "shell/app.hpp"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  auto config = wisps::config::build_app_config_on_context_thread();
  wisps::shell::ShellApp app(std::move(config));
  return app.run();
}
