#include "commands/models/model_server.hpp"

#include <curl/curl.h>
#include <glib.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace wisps::commands::models {

namespace {

// A line longer than this is no progress line; the stream is refused rather than buffered on.
constexpr std::size_t kMaxLine = 1 << 20;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

Easy new_client(const ModelServerSettings& settings, const std::string& path) {
  global_init();
  Easy curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return curl;
  const std::string url = settings.url + path;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  const long stall = static_cast<long>(settings.stall_limit.count());
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, stall);
  // Fails a transfer that moves less than a byte a second for `stall` seconds.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, stall);
  return curl;
}

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<std::string*>(out);
  if (body->size() + size * count > 16 * kMaxLine) return 0;  // a model list is never this big
  body->append(data, size * count);
  return size * count;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

std::optional<std::uint64_t> count_of(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !(it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)))
    return std::nullopt;
  return it->get<std::uint64_t>();
}

std::string text_of(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return {};
  const auto it = value.find(key);
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(begin, end - begin + 1));
}

// One pull under way: the line buffer and what the stream said so far.
struct Pull {
  std::string model;
  const ProgressSink* sink = nullptr;
  std::string buffer;
  std::string status_line;     // "404 Not Found", from the response's first line
  bool any_progress = false;   // a line that read as JSON arrived
  std::optional<std::string> failure;

  // False stops the transfer.
  bool take(std::string_view chunk) {
    buffer.append(chunk);
    std::size_t start = 0;
    for (auto nl = buffer.find('\n'); nl != std::string::npos; nl = buffer.find('\n', start)) {
      const std::string line = trimmed(std::string_view(buffer).substr(start, nl - start));
      start = nl + 1;
      if (!line_done(line)) return false;
    }
    buffer.erase(0, start);
    if (buffer.size() > kMaxLine) {
      failure = "Stream error: the model server sent a line longer than 1 MiB";
      return false;
    }
    return true;
  }

  bool line_done(const std::string& line) {
    const auto payload = pull_progress_payload(line, model);
    if (!payload) return true;
    any_progress = true;
    const auto value = nlohmann::json::parse(line);  // parsed once already: cannot throw here
    const std::string error = text_of(value, "error");
    if (!error.empty()) {
      // The server gave up on this model: the pull failed, whatever the stream does next.
      failure = "Ollama pull failed: " + error;
      return false;
    }
    (*sink)(*payload);
    return true;
  }
};

std::size_t pull_body(char* data, std::size_t size, std::size_t count, void* out) {
  auto* pull = static_cast<Pull*>(out);
  return pull->take(std::string_view(data, size * count)) ? size * count : 0;
}

std::size_t pull_header(char* data, std::size_t size, std::size_t count, void* out) {
  auto* pull = static_cast<Pull*>(out);
  const std::string_view line(data, size * count);
  // "HTTP/1.1 404 Not Found": keep what follows the protocol; the last response's line wins.
  if (line.rfind("HTTP/", 0) == 0) {
    const auto space = line.find(' ');
    pull->status_line = space == std::string_view::npos ? std::string() : trimmed(line.substr(space + 1));
  }
  return size * count;
}

}  // namespace

ModelServerSettings ModelServerSettings::from_environment() {
  ModelServerSettings settings;
  if (const char* url = std::getenv("WISPS_MODEL_SERVER"); url && *url) {
    settings.url = url;
    while (!settings.url.empty() && settings.url.back() == '/') settings.url.pop_back();
  }
  if (const char* stall = std::getenv("WISPS_MODEL_SERVER_STALL_SECONDS"); stall && *stall) {
    const long seconds = std::strtol(stall, nullptr, 10);
    if (seconds > 0) settings.stall_limit = std::chrono::seconds(seconds);
  }
  return settings;
}

std::optional<std::pair<std::string, int>> ModelServerSettings::host_port() const {
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri || !g_uri_get_host(uri)) return std::nullopt;
  int port = g_uri_get_port(uri);
  if (port < 0) port = g_strcmp0(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
  return std::make_pair(std::string(g_uri_get_host(uri)), port);
}

records::OllamaStatusResponse check_model_server(const ModelServerSettings& settings) {
  records::OllamaStatusResponse status{false, {}};
  Easy curl = new_client(settings, "/api/tags");
  if (!curl) return status;
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(settings.stall_limit.count()));
  if (curl_easy_perform(curl.get()) != CURLE_OK) return status;
  long code = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
  if (!is_success(code)) return status;
  const auto value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) return status;
  status.running = true;
  if (value.is_object() && value.contains("models") && value["models"].is_array())
    for (const auto& model : value["models"])
      if (model.is_object() && model.contains("name") && model["name"].is_string())
        status.models.push_back(model["name"].get<std::string>());
  return status;
}

std::optional<nlohmann::json> pull_progress_payload(const std::string& line, const std::string& model) {
  if (line.empty()) return std::nullopt;
  // A character the server split or mangled becomes U+FFFD rather than costing the whole line.
  g_autofree char* valid = g_utf8_make_valid(line.c_str(), static_cast<gssize>(line.size()));
  const auto value = nlohmann::json::parse(valid, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  nlohmann::json payload = nlohmann::json::object();
  const auto completed = count_of(value, "completed");
  const auto total = count_of(value, "total");
  payload["completed"] = completed ? nlohmann::json(*completed) : nlohmann::json(nullptr);
  payload["digest"] = text_of(value, "digest");
  payload["model"] = model;
  payload["status"] = text_of(value, "status");
  payload["total"] = total ? nlohmann::json(*total) : nlohmann::json(nullptr);
  return payload;
}

std::optional<std::string> pull_model(const ModelServerSettings& settings, const std::string& model,
                                      const ProgressSink& on_progress) {
  Easy curl = new_client(settings, "/api/pull");
  if (!curl) return "Failed to connect to Ollama: the HTTP client could not be created";
  const std::string request = nlohmann::ordered_json{{"name", model}, {"stream", true}}.dump();
  struct curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, &curl_slist_free_all);
  Pull pull;
  pull.model = model;
  pull.sink = &on_progress;
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, request.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &pull_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &pull);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &pull_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &pull);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);
  // A refusal's body is not progress: fail on the status before reading it.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);

  const CURLcode result = curl_easy_perform(curl.get());
  long code = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
  const std::string reason = error_text[0] ? error_text : curl_easy_strerror(result);
  if (pull.failure) return pull.failure;
  if (result == CURLE_HTTP_RETURNED_ERROR || (code != 0 && !is_success(code)))
    return "Ollama pull failed with status: " + (pull.status_line.empty() ? std::to_string(code) : pull.status_line);
  if (result != CURLE_OK) {
    if (code == 0) return "Failed to connect to Ollama: " + reason;
    return "Stream error: " + reason;
  }
  if (!pull.any_progress) return "Stream error: the model server's answer held no progress lines";
  on_progress({{"completed", nullptr}, {"model", model}, {"status", "done"}, {"total", nullptr}});
  return std::nullopt;
}

void register_model_server_commands(Registry& registry) {
  registry.add({"check_ollama_status", Mode::worker, Repeatable::yes, [](const Call&) -> Output {
                  return Output::raw(records::write(check_model_server(ModelServerSettings::from_environment())));
                }});
  registry.add({"pull_ollama_model", Mode::worker, Repeatable::no, [](const Call& call) -> Output {
                  const std::string model = call.text("modelName");
                  if (trimmed(model).empty()) throw CommandError("Model name cannot be empty");
                  AppHandle* app = call.app();
                  const auto failure = pull_model(ModelServerSettings::from_environment(), model,
                                                  [app](const nlohmann::json& payload) {
                                                    if (app) app->emit("ollama-pull-progress", payload);
                                                  });
                  if (failure) throw CommandError(*failure);
                  return true;
                }});
}

}  // namespace wisps::commands::models
