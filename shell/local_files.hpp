#pragma once
// The local-file protocol: asset://localhost/<percent-encoded absolute path> serves a file of
// the user's disk to the page, when the local-file scope admits it (after links and dot
// segments are resolved). Other requests get 400 (no path), 403 (outside the scope) or 404.

#include <string>

#include <webkit2/webkit2.h>

#include "config/path_scope.hpp"

namespace wisps::shell {

inline constexpr const char* kLocalFileScheme = "asset";

// The absolute path an asset:// address names; empty when it names none.
std::string local_file_path(const std::string& uri);

class LocalFileServer {
 public:
  explicit LocalFileServer(const config::PathScope& scope) : scope_(scope) {}

  // Registers the scheme on the context and marks it secure and CORS-enabled.
  void attach(WebKitWebContext* context);

 private:
  void serve(WebKitURISchemeRequest* request) const;

  const config::PathScope& scope_;
};

}  // namespace wisps::shell
