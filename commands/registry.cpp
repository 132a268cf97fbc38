#include "commands/registry.hpp"

#include <algorithm>
#include <limits>

#include "records/codec.hpp"

namespace wisps::commands {

Call::Call(std::string command, nlohmann::json args, std::string window, AppHandle* app)
    : command_(std::move(command)), args_(std::move(args)), window_(std::move(window)), app_(app) {}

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

namespace {
std::string type_error(const nlohmann::json& v, std::string_view expected) {
  return "invalid type: " + describe_json(v) + ", expected " + std::string(expected);
}
}  // namespace

std::string Call::text(std::string_view key) const {
  const auto& v = required(key);
  if (!v.is_string()) fail(key, type_error(v, "a string"));
  return v.get<std::string>();
}

std::optional<std::string> Call::opt_text(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) fail(key, type_error(*v, "a string"));
  return v->get<std::string>();
}

std::int64_t Call::i64(std::string_view key) const {
  const auto& v = required(key);
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      fail(key, "invalid value: integer `" + v.dump() + "`, expected i64");
    return v.get<std::int64_t>();
  }
  if (!v.is_number_integer()) fail(key, type_error(v, "i64"));
  return v.get<std::int64_t>();
}

std::optional<std::int64_t> Call::opt_i64(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return i64(key);
}

std::int32_t Call::i32(std::string_view key) const {
  const auto& v = required(key);
  if (!v.is_number_integer()) fail(key, type_error(v, "i32"));
  const bool in_range =
      v.is_number_unsigned()
          ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
          : v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
  if (!in_range) fail(key, "invalid value: integer `" + v.dump() + "`, expected i32");
  return static_cast<std::int32_t>(v.get<std::int64_t>());
}

std::optional<std::int32_t> Call::opt_i32(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return i32(key);
}

std::uint64_t Call::u64(std::string_view key) const {
  const auto& v = required(key);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) fail(key, "invalid value: integer `" + v.dump() + "`, expected u64");
  fail(key, type_error(v, "u64"));
}

double Call::f64(std::string_view key) const {
  const auto& v = required(key);
  if (!v.is_number()) fail(key, type_error(v, "f64"));
  return v.get<double>();
}

bool Call::boolean(std::string_view key) const {
  const auto& v = required(key);
  if (!v.is_boolean()) fail(key, type_error(v, "a boolean"));
  return v.get<bool>();
}

std::optional<bool> Call::opt_boolean(std::string_view key) const {
  const auto* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return boolean(key);
}

const nlohmann::json& Call::value(std::string_view key) const { return required(key); }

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

}  // namespace wisps::commands
