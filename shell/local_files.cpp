#include "shell/local_files.hpp"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>

#include "config/scoped_files.hpp"
#include "shell/asset_server.hpp"

namespace wisps::shell {

namespace {

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status, const char* reason,
            const std::string& content_type) {
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void refuse(WebKitURISchemeRequest* request, int status, const char* reason) {
  const std::string body = std::to_string(status) + " " + reason;
  g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, stream, static_cast<gint64>(body.size()), status, reason, "text/plain");
}

}  // namespace

std::string local_file_path(const std::string& uri) {
  const std::string head = std::string(kLocalFileScheme) + "://localhost/";
  if (uri.compare(0, head.size(), head) != 0) return {};
  std::string encoded = uri.substr(head.size());
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  if (encoded.empty()) return {};
  // Refuses broken escapes and an encoded NUL; "/" may come encoded or not.
  g_autofree gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
  if (!decoded) return {};
  std::string path(decoded);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

void LocalFileServer::serve(WebKitURISchemeRequest* request) const {
  const std::string path = local_file_path(webkit_uri_scheme_request_get_uri(request));
  if (path.empty()) return refuse(request, 400, "Bad Request");
  // Walked and opened through folder handles, so the file served is the file checked.
  const auto walked = config::ScopedPath::walk(path);
  if (!walked.admitted_by(scope_, path)) {
    g_printerr("[SHELL] local file outside its scope refused: %s\n", path.c_str());
    return refuse(request, 403, "Forbidden");
  }
  int fd = -1;
  if (config::open_regular(walked, fd) != 0) return refuse(request, 404, "Not Found");
  // The stream is read as the page consumes it; nothing is held whole in memory.
  struct stat st {};
  fstat(fd, &st);
  g_autoptr(GInputStream) stream = g_unix_input_stream_new(fd, TRUE);
  finish(request, stream, static_cast<gint64>(st.st_size), 200, "OK", content_type_for(walked.real()));
}

void LocalFileServer::attach(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(
      context, kLocalFileScheme,
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<const LocalFileServer*>(self)->serve(request); },
      const_cast<LocalFileServer*>(this), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalFileScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalFileScheme);
}

}  // namespace wisps::shell
