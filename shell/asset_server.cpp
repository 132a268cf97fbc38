#include "shell/asset_server.hpp"

#include <gio/gio.h>
#include <sys/random.h>

#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace wisps::shell {

namespace {

constexpr const char* kResourceRoot = "/org/wisps/ui";

bool load_resource(const std::string& path, std::string& out) {
  const std::string full = kResourceRoot + path;
  g_autoptr(GBytes) bytes = g_resources_lookup_data(full.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return false;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  out.assign(data ? data : "", size);
  return true;
}

std::string fresh_nonce() {
  std::array<unsigned char, 16> raw{};
  if (getrandom(raw.data(), raw.size(), 0) != static_cast<ssize_t>(raw.size())) {
    for (auto& b : raw) b = static_cast<unsigned char>(g_random_int());
  }
  g_autofree gchar* b64 = g_base64_encode(raw.data(), raw.size());
  return b64;
}

void replace_all(std::string& s, std::string_view from, const std::string& to) {
  for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

}  // namespace

std::string content_type_for(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},        {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"}, {".png", "image/png"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
      {".webp", "image/webp"},       {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},      {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".otf", "font/otf"},          {".wasm", "application/wasm"}, {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},         {".ogg", "audio/ogg"},         {".txt", "text/plain"},
      {".map", "application/json"},  {".avif", "image/avif"},       {".bmp", "image/bmp"},
      {".mp4", "video/mp4"},         {".webm", "video/webm"},       {".m4a", "audio/mp4"},
      {".flac", "audio/flac"},       {".pdf", "application/pdf"},
  };
  // Local files keep whatever case their names have ("PHOTO.PNG").
  for (const auto& [ext, type] : types)
    if (path.size() >= ext.size() && g_ascii_strncasecmp(path.data() + path.size() - ext.size(), ext.data(), ext.size()) == 0)
      return std::string(type);
  return "application/octet-stream";
}

std::string extend_directive(const std::string& policy, std::string_view directive, const std::string& sources) {
  if (sources.empty()) return policy;
  const std::string head = std::string(directive) + " ";
  std::size_t pos = 0;
  while (pos < policy.size()) {
    const auto end = policy.find("; ", pos);
    const auto stop = end == std::string::npos ? policy.size() : end;
    if (policy.compare(pos, head.size(), head) == 0 || policy.compare(pos, stop - pos, directive) == 0)
      return policy.substr(0, stop) + " " + sources + policy.substr(stop);
    if (end == std::string::npos) break;
    pos = end + 2;
  }
  return policy + "; " + std::string(directive) + " " + sources;
}

AssetServer::AssetServer(std::string base_policy) : base_policy_(std::move(base_policy)) {
  std::string manifest;
  if (load_resource("/.asset-manifest.json", manifest)) {
    const auto j = nlohmann::json::parse(manifest, nullptr, false);
    if (j.is_object() && j.contains("script_hashes") && j["script_hashes"].is_array())
      for (const auto& h : j["script_hashes"])
        if (h.is_string()) script_hashes_.push_back(h.get<std::string>());
  }
}

Asset AssetServer::lookup(std::string_view request_path) const {
  Asset a;
  std::string path(request_path.empty() ? "/" : request_path);
  if (path.front() != '/') path.insert(path.begin(), '/');
  if (path == "/") path = "/index.html";
  // Dot segments never name an embedded file; they fall through to the page like any unknown path.
  const bool traversal = path.find("/.") != std::string::npos;
  if (traversal || !load_resource(path, a.body)) {
    path = "/index.html";
    if (!load_resource(path, a.body)) a.body = "<!doctype html><title>Wisps</title><p>Interface not built.</p>";
  }
  a.path = path;
  a.content_type = content_type_for(path);
  if (a.content_type == "text/html") {
    std::string policy = base_policy_;
    std::string hashes;
    for (const auto& h : script_hashes_) hashes += (hashes.empty() ? "" : " ") + ("'" + h + "'");
    policy = extend_directive(policy, "script-src", hashes);
    if (a.body.find(kStyleNoncePlaceholder) != std::string::npos) {
      const std::string nonce = fresh_nonce();
      replace_all(a.body, kStyleNoncePlaceholder, nonce);
      policy = extend_directive(policy, "style-src", "'nonce-" + nonce + "'");
    }
    a.csp = std::move(policy);
    a.content_type += "; charset=utf-8";
  }
  return a;
}

void AssetServer::attach(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(
      context, kAppScheme,
      [](WebKitURISchemeRequest* request, gpointer self) {
        const Asset asset = static_cast<AssetServer*>(self)->lookup(webkit_uri_scheme_request_get_path(request));
        g_autoptr(GBytes) bytes = g_bytes_new(asset.body.data(), asset.body.size());
        g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
        g_autoptr(WebKitURISchemeResponse) response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.body.size()));
        webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (!asset.csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", asset.csp.c_str());
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
        webkit_uri_scheme_request_finish_with_response(request, response);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace wisps::shell
