#include "shell/setup_steps.hpp"

namespace wisps::shell {

// Each of these is filled in by the part of the app that owns it as that part lands.
void cleanup_update_leftovers() {}
void auto_start_model_server() {}
void launch_backend(AppHandle&) {}
bool development_mode() { return true; }
void start_dev_tts_server() {}
void stop_backend() {}
void stop_dev_tts_servers() {}

}  // namespace wisps::shell
