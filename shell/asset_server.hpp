#pragma once
// Serves the interface embedded in the executable under app://localhost/.
// Files are stored compressed and served decompressed with their content type; a path that
// names no file is answered with /index.html. Each HTML page carries the content security
// policy in its response header, extended with the recorded script hashes and, where the page
// marks a style block with the nonce placeholder, a fresh nonce per response.

#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

namespace wisps::shell {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";
inline constexpr const char* kStyleNoncePlaceholder = "__WISPS_STYLE_NONCE__";

struct Asset {
  std::string path;          // the embedded path that answered ("/index.html" for unknown ones)
  std::string content_type;
  std::string body;
  std::string csp;           // empty for non-pages
};

class AssetServer {
 public:
  explicit AssetServer(std::string base_policy);

  // Looks a request path up ("/assets/x.js", "" or "/" for the page). Never fails for a
  // well-formed build: unknown paths fall back to /index.html.
  Asset lookup(std::string_view request_path) const;

  // Registers the scheme on the context and marks it secure and CORS-enabled.
  void attach(WebKitWebContext* context);

  const std::vector<std::string>& script_hashes() const { return script_hashes_; }

 private:
  std::string base_policy_;
  std::vector<std::string> script_hashes_;
};

std::string content_type_for(std::string_view path);

// Inserts sources after a directive's existing ones ("script-src 'self'" + hash).
std::string extend_directive(const std::string& policy, std::string_view directive, const std::string& sources);

}  // namespace wisps::shell
