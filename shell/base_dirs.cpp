#include "shell/base_dirs.hpp"

#include <glib.h>

#include <map>

#include "bridge/temp_path.hpp"
#include "commands/accounts/avatar.hpp"

namespace wisps::shell {

namespace {

std::string text_of(const char* s) { return s ? s : ""; }

std::string joined(const char* dir, const std::string& name) {
  if (!dir || !*dir) return {};
  g_autofree gchar* p = g_build_filename(dir, name.c_str(), nullptr);
  return p;
}

}  // namespace

std::string chooser_start_folder(const std::string& proposed) {
  if (g_path_is_absolute(proposed.c_str())) {
    std::string dir = proposed;
    // The folder it names, or else the nearest one above it that exists.
    while (dir != "/" && !g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) {
      g_autofree gchar* parent = g_path_get_dirname(dir.c_str());
      dir = parent;
    }
    if (dir != "/") return dir;
  }
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

std::string current_executable() {
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  return text_of(exe);
}

config::BaseDirs system_base_dirs(const config::AppConfig& config) {
  config::BaseDirs d;
  d["$HOME"] = text_of(g_get_home_dir());
  d["$DOCUMENT"] = text_of(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
  d["$DOWNLOAD"] = text_of(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
  d["$PICTURE"] = text_of(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
  d["$TEMP"] = text_of(g_get_tmp_dir());
  d["$APPDATA"] = joined(g_get_user_config_dir(), config.identifier);
  d["$APPLOCALDATA"] = joined(g_get_user_data_dir(), config.identifier);
  const std::string exe = current_executable();
  if (!exe.empty()) {
    g_autofree gchar* dir = g_path_get_dirname(exe.c_str());
    d["$RESOURCE"] = dir;
  }
  const char* data = g_getenv("WISPS_DATA_DIR");
  d["$DATA"] = data && *data ? std::string(data) : joined(g_get_user_data_dir(), "wisps");
  if (auto avatars = commands::accounts::cropped_avatar_dir()) d["$AVATARS"] = avatars.value().string();
  if (auto temp = bridge::private_temp_dir()) d["$APPTEMP"] = temp.value().string();
  return d;
}

std::optional<std::string> base_dir_variable(const std::string& name) {
  static const std::map<std::string, std::string> names = {
      {"Home", "$HOME"},         {"Document", "$DOCUMENT"},         {"Download", "$DOWNLOAD"},
      {"Picture", "$PICTURE"},   {"Temp", "$TEMP"},                 {"AppConfig", "$APPDATA"},
      {"AppData", "$APPDATA"},   {"AppLocalData", "$APPLOCALDATA"}, {"Resource", "$RESOURCE"},
  };
  const auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

}  // namespace wisps::shell
