#pragma once
// Thin commands as data. Most commands read camelCase arguments, check identifiers, maybe
// throttle, build an argument list and a secrets map, call one backend operation and read the
// answer. A Row says all of that; make_command() turns it into a registry entry.
//
//   Row{"list_wisps", {text("userId"), text("password")}}
//       .check_id("userId", "user_id")
//       .call("list-wisps", {arg("userId")}, {secret("password", "password")})
//       .answer(list_of<records::Wisp>())
//       .repeatable()

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/backend.hpp"
#include "commands/registry.hpp"
#include "records/codec.hpp"

namespace wisps::commands {

enum class Kind { text, opt_text, i32, opt_i32, i64, opt_i64, u64, f64, boolean, opt_boolean, json, opt_json };

struct Param {
  std::string key;
  Kind kind;
};
inline Param text(std::string key) { return {std::move(key), Kind::text}; }
inline Param opt_text(std::string key) { return {std::move(key), Kind::opt_text}; }
inline Param i32(std::string key) { return {std::move(key), Kind::i32}; }
inline Param opt_i32(std::string key) { return {std::move(key), Kind::opt_i32}; }
inline Param i64(std::string key) { return {std::move(key), Kind::i64}; }
inline Param opt_i64(std::string key) { return {std::move(key), Kind::opt_i64}; }
inline Param u64(std::string key) { return {std::move(key), Kind::u64}; }
inline Param f64(std::string key) { return {std::move(key), Kind::f64}; }
inline Param boolean(std::string key) { return {std::move(key), Kind::boolean}; }
inline Param opt_boolean(std::string key) { return {std::move(key), Kind::opt_boolean}; }
inline Param any_json(std::string key) { return {std::move(key), Kind::json}; }
inline Param opt_json(std::string key) { return {std::move(key), Kind::opt_json}; }

// One item of the backend's argument list.
struct ArgItem {
  enum class Type { value, in_place, flag, literal } type;
  std::string key;   // the page argument (value, flag)
  std::string text;  // the flag name or the literal
};
// The argument's text (booleans "true"/"false", integers in decimal, lists and objects as JSON);
// an optional argument that is not given adds nothing.
inline ArgItem arg(std::string key) { return {ArgItem::Type::value, std::move(key), {}}; }
// Always holds its place in the list: the argument's text, or an empty text when not given.
inline ArgItem in_place(std::string key) { return {ArgItem::Type::in_place, std::move(key), {}}; }
// "--name" then the value, only when the argument is given.
inline ArgItem flag(std::string name, std::string key) { return {ArgItem::Type::flag, std::move(key), std::move(name)}; }
inline ArgItem literal(std::string text) { return {ArgItem::Type::literal, {}, std::move(text)}; }

struct SecretItem {
  std::string name;  // key in the secrets map
  std::string key;   // page argument
};
inline SecretItem secret(std::string name, std::string key) { return {std::move(name), std::move(key)}; }

// Reads the backend's value into what the page receives; throws CommandError on a misfit.
using AnswerReader = std::function<Output(const nlohmann::json& value, const std::string& operation)>;
AnswerReader pass_through();

// Reads the value as T (a record, a list or map of records) and writes it back for the page;
// a misfit fails with "Failed to parse {operation} response: {message}".
template <class T>
T read_answer(const nlohmann::json& value, const std::string& operation) {
  auto read = records::read_response<T>(operation, value);
  if (!read) throw CommandError(read.error());
  return std::move(read).value();
}
template <class T>
Output written(const T& value) {
  return Output::raw(records::write(value));
}
// `label` replaces the operation's name in the parse-failure text where a command has its own.
template <class T>
AnswerReader as(std::string label = {}) {
  return [label](const nlohmann::json& value, const std::string& operation) -> Output {
    return written(read_answer<T>(value, label.empty() ? operation : label));
  };
}
template <class T>
AnswerReader list_of() {
  return as<std::vector<T>>();
}

// The arguments a row's body has read, by key; absent optional ones are missing.
class Args {
 public:
  const nlohmann::json* find(const std::string& key) const;
  std::string text(const std::string& key) const;  // the argument as backend text
  void set(const std::string& key, nlohmann::json value) { values_[key] = std::move(value); }

 private:
  std::map<std::string, nlohmann::json> values_;
};

struct Row {
  Row(std::string name, std::vector<Param> params) : name(std::move(name)), params(std::move(params)) {}

  Row& check_id(std::string key, std::string field) { ids.push_back({std::move(key), std::move(field)}); return *this; }
  // Throttles under the action; with a target key the limit applies per value of that argument.
  Row& throttle(std::string action, std::string target_key = {}) {
    rate_action = std::move(action);
    rate_target = std::move(target_key);
    return *this;
  }
  Row& call(std::string op, std::vector<ArgItem> items, std::vector<SecretItem> secret_items = {}) {
    operation = std::move(op);
    args = std::move(items);
    secrets = std::move(secret_items);
    return *this;
  }
  // Arguments that depend on others (an optional tail), appended after the listed ones.
  Row& tail(std::function<void(const Args&, std::vector<std::string>&)> fn) { tail_ = std::move(fn); return *this; }
  Row& timeout(std::chrono::milliseconds t) { timeout_ms = t; return *this; }
  Row& answer(AnswerReader reader) { reader_ = std::move(reader); return *this; }
  Row& repeatable() { repeat = Repeatable::yes; return *this; }
  Row& without_app_handle() { with_handle = false; return *this; }

  std::string name;
  std::vector<Param> params;
  std::vector<std::pair<std::string, std::string>> ids;
  std::string rate_action, rate_target;
  std::string operation;
  std::vector<ArgItem> args;
  std::vector<SecretItem> secrets;
  std::function<void(const Args&, std::vector<std::string>&)> tail_;
  std::optional<std::chrono::milliseconds> timeout_ms;
  AnswerReader reader_ = pass_through();
  Repeatable repeat = Repeatable::no;
  bool with_handle = true;
};

// Reads every parameter of the row from the call, in order (the first bad one is the error).
Args read_params(const std::vector<Param>& params, const Call& call);
// The operation a row sends for already-read arguments.
bridge::Operation build_operation(const Row& row, const Args& args);

// One call of a row up to the backend: arguments read, throttle and identifier checks passed
// (each failure throws its CommandError), the operation built. Bodies that do more than a row
// start here.
struct Prepared {
  Args args;
  bridge::Operation operation;
  AppHandle* app = nullptr;  // null when the row runs without the application handle
};
Prepared prepare(const Row& row, const Call& call);

Command make_command(Row row);

}  // namespace wisps::commands
