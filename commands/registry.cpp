#include "commands/registry.hpp"

#include <algorithm>

#include "records/codec.hpp"

namespace wisps::commands {

Call::Call(std::string command, nlohmann::json args, std::string window, Services services)
    : command_(std::move(command)), args_(std::move(args)), window_(std::move(window)), services_(services) {}

void Call::on_worker(std::function<void()> work) const {
  if (services_.worker) return services_.worker(std::move(work));
  work();
}

bridge::BackendCalls& Call::backend() const {
  if (!services_.backend) throw std::logic_error("command " + command_ + " was called without a backend");
  return *services_.backend;
}

bridge::RateLimiter& Call::limiter() const {
  if (!services_.limiter) throw std::logic_error("command " + command_ + " was called without a rate limiter");
  return *services_.limiter;
}

const nlohmann::json* Call::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

void Call::fail(std::string_view key, const std::string& reason) const {
  throw CommandError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

const nlohmann::json& Call::required(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) fail(key, "command " + command_ + " missing required key " + std::string(key));
  return *v;
}

std::string describe_json(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + v.dump();
    case nlohmann::json::value_t::array: return "a sequence";
    case nlohmann::json::value_t::object: return "a map";
    default: return "a value";
  }
}

void Call::wrong_type(std::string_view key, const nlohmann::json& v, std::string_view expected) const {
  fail(key, "invalid type: " + describe_json(v) + ", expected " + std::string(expected));
}

void Call::out_of_range(std::string_view key, const nlohmann::json& v, std::string_view expected) const {
  fail(key, "invalid value: integer `" + v.dump() + "`, expected " + std::string(expected));
}

void Registry::add(Command command) {
  const std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second)
    throw std::logic_error("command registered twice: " + name);
}

const Command* Registry::find(std::string_view name) const {
  auto it = commands_.find(std::string(name));
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, _] : commands_) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

Output::Output(const nlohmann::json& value) : text_(records::write(value)) {}

Output Output::raw(std::string json_text) {
  Output out;
  out.text_ = std::move(json_text);
  return out;
}

namespace {
// Runs fn; a failure becomes the error text the page shows.
template <class Fn>
std::optional<std::string> failure_of(const Command& command, Fn&& fn) {
  try {
    fn();
  } catch (const CommandError& e) {
    return e.text();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Command " + command.name + " failed";
  }
  return std::nullopt;
}
}  // namespace

Answer run_command(const Command& command, const Call& call) {
  Answer a;
  if (auto failure = failure_of(command, [&] { a.json = command.body(call).text(); })) {
    a.error = std::move(*failure);
  } else {
    a.ok = true;
  }
  return a;
}

void start_command(const Command& command, const Call& call, Reply reply) {
  // The reply is shared with the start, which may already have answered before it threw.
  if (auto failure = failure_of(command, [&] { command.start(call, reply); })) reply({false, {}, std::move(*failure)});
}

void start_later(const Command& command, Call call, Reply reply) {
  if (auto failure = failure_of(command, [&] { command.later(std::move(call), reply); }))
    reply({false, {}, std::move(*failure)});
}

}  // namespace wisps::commands
