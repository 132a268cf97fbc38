#pragma once
// Thin commands as data. A Row names the command, its parameters and the backend operation; the
// machinery reads the arguments, throttles, checks, lays out the argument list and the secrets
// map, calls the backend and reads the answer:
//
//   registry.add(Row("list_wisps", user_id, password).call("list-wisps").answer(list_of<Wisp>()).repeatable());
//
// Each parameter carries its place: positional (the default, sent in the order the row declares
// its parameters unless the row gives an order), in place (an empty text when absent), a flag
// ("--name" then the value, when given), a secret (in the secrets map, never on a command line)
// or read only (for a tail or a hand-written body). Parameters many rows share are declared once,
// with their check, in commands/roles.hpp.
//
// The order of a call: every argument is read in the order declared (the first bad one is the
// error), then the throttle, then every check, then every transform, then the operation is built.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "records/codec.hpp"

namespace wisps::commands {

enum class Place { positional, in_place, flag, secret, read_only, fixed };

// Runs on a given value once every argument is read and the throttle has passed. Returns the
// value to send (a check returns it unchanged); throws CommandError to refuse the call.
using Hook = std::function<nlohmann::json(nlohmann::json value, const Call& call)>;

// What a row keeps of one parameter, whatever its type.
struct ParamSpec {
  std::string key;                 // the page's camelCase key; empty for a fixed text
  Place place = Place::positional;
  std::vector<std::string> names;  // the flag, the secrets-map keys, or the fixed text
  // Reads the argument through Call::get; none when an optional one is absent.
  std::optional<nlohmann::json> (*read)(const Call&, std::string_view key) = nullptr;
  std::optional<nlohmann::json> fallback;  // taken in place of an absent optional argument
  bool empty_is_absent = false;
  std::vector<Hook> checks;      // all checks of all parameters run before any transform
  std::vector<Hook> transforms;  // e.g. a file copied somewhere the backend may read
  bool scratch_file = false;     // the value sent is a private copy the call removes at its end
};

// Copies a page-named file into the app's private temporary folder; see config/page_files.hpp.
Hook page_file_copy();
// Writes the text as it is into a new file of the private temporary folder and gives its path;
// fails with "Failed to write temp file: {reason}".
Hook text_to_temp_file(std::string prefix);

// A parameter read as T (see Call::get for the types). Each modifier returns a changed copy, so
// a shared role can be adapted in one row without changing it for the others.
template <class T>
class Param : public ParamSpec {
 public:
  explicit Param(std::string page_key) {
    key = std::move(page_key);
    read = &read_value;
  }

  Param flag(std::string name) const { return changed([&](Param& p) {
      p.place = Place::flag;
      p.names = {name};
    }); }
  Param in_place() const { return changed([](Param& p) {
      p.place = Place::in_place;
      p.names.clear();
    }); }
  // In the secrets map under `name`; given again, under another name as well.
  Param secret(std::string name) const {
    return changed([&](Param& p) {
      if (p.place != Place::secret) p.names.clear();
      p.place = Place::secret;
      p.names.push_back(name);
    });
  }
  Param read_only() const { return changed([](Param& p) {
      p.place = Place::read_only;
      p.names.clear();
    }); }
  // Checked as a path-safe identifier; the error names `field` (see bridge::validate_identifier).
  Param id(std::string field) const;
  Param check(Hook hook) const { return changed([&](Param& p) { p.checks.push_back(hook); }); }
  Param transform(Hook hook) const { return changed([&](Param& p) { p.transforms.push_back(hook); }); }
  // A file the page names for the backend to read: the backend gets a private copy taken under
  // the page's own file rules (it must not reach what the page cannot read), removed after the call.
  Param page_file() const {
    return changed([](Param& p) {
      p.transforms.push_back(page_file_copy());
      p.scratch_file = true;
    });
  }
  // The text itself goes into a fresh private temporary file named for `prefix`; the backend gets
  // the file's path, and the file is removed when the call ends, however it ends.
  Param temp_file(std::string prefix) const {
    return changed([&](Param& p) {
      p.transforms.push_back(text_to_temp_file(prefix));
      p.scratch_file = true;
    });
  }
  // An empty text counts as not given.
  Param omit_empty() const { return changed([](Param& p) { p.empty_is_absent = true; }); }
  // Sent in place of the argument when it is not given.
  Param otherwise(nlohmann::json value) const
    requires is_optional<T>::value
  {
    return changed([&](Param& p) { p.fallback = value; });
  }
  // The same parameter, optional.
  Param<std::optional<T>> optional() const
    requires(!is_optional<T>::value)
  {
    Param<std::optional<T>> out(key);
    static_cast<ParamSpec&>(out) = *this;
    out.read = &Param<std::optional<T>>::read_value;
    return out;
  }

  static std::optional<nlohmann::json> read_value(const Call& call, std::string_view page_key) {
    if constexpr (is_optional<T>::value) {
      auto v = call.get<T>(page_key);
      if (!v) return std::nullopt;
      return nlohmann::json(*v);
    } else {
      return nlohmann::json(call.get<T>(page_key));
    }
  }

 private:
  template <class Change>
  Param changed(Change change) const {
    Param p = *this;
    change(p);
    return p;
  }
};

using Text = Param<std::string>;
template <class T>
using Opt = Param<std::optional<T>>;

Hook identifier_check(std::string field);

template <class T>
Param<T> Param<T>::id(std::string field) const {
  return check(identifier_check(std::move(field)));
}

// A text that always holds its place among the positional arguments.
ParamSpec fixed(std::string text);

// Reads the backend's value into what the page receives; throws CommandError on a misfit.
using AnswerReader = std::function<Output(const nlohmann::json& value, const std::string& operation)>;
AnswerReader pass_through();

// Reads the value as T (a record, a list or map of records); a misfit fails with
// "Failed to parse {operation} response: {message}".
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

// The arguments of one call after reading, checks and transforms, by key; absent optional ones
// are missing.
class Args {
 public:
  const nlohmann::json* find(const std::string& key) const;
  bool has(const std::string& key) const { return find(key) != nullptr; }
  // The argument as backend text: booleans "true"/"false", integers in decimal, lists and objects
  // as JSON; empty when absent.
  std::string text(const std::string& key) const;
  template <class T>
  std::optional<T> get(const std::string& key) const {
    const nlohmann::json* v = find(key);
    return v ? std::optional<T>(v->get<T>()) : std::nullopt;
  }
  void set(const std::string& key, nlohmann::json value) { values_[key] = std::move(value); }
  void erase(const std::string& key) { values_.erase(key); }

 private:
  std::map<std::string, nlohmann::json> values_;
};

class RowCall;
// Arguments that depend on others, appended after the laid-out ones.
using Tail = std::function<void(const Args&, std::vector<std::string>&)>;
// A body written by hand around the row's call; it takes the name and the repeat flag from the row.
// It runs on a worker: only for work that takes long (files, processes), never to wait for the
// backend's answer (see Outcome).
using RowBody = std::function<Output(RowCall&)>;
// Turns the backend's reply, success or failure, into what the page receives, in place of the
// answer reader: for rows that act on the outcome (an event, a failure answered as a value). It
// runs where the reply arrives, mostly the main loop: it must neither block nor take long.
using Outcome = std::function<Output(RowCall&, Result<nlohmann::json>)>;
// Runs before anything else of the call, arguments included; throws CommandError to refuse.
using Guard = std::function<void(const Call&)>;

class Row {
 public:
  // Parameters and lists of them, in the order the page's arguments are read and sent.
  template <class... P>
  explicit Row(std::string name, const P&... params) : name_(std::move(name)) {
    (add(params), ...);
  }

  Row& call(std::string operation) { return set(operation_, std::move(operation)); }
  // The positional, in-place and flag parameters' keys in the order the backend wants them, where
  // that differs from the order they are read in.
  Row& order(std::vector<std::string> keys) { return set(order_, std::move(keys)); }
  Row& tail(Tail fn) { return set(tail_, std::move(fn)); }
  // Throttled under the command's name; per value of `target` where a row names one.
  Row& throttle() { return set(throttled_, true); }
  Row& throttle_per(const ParamSpec& target) { return set(throttled_, true).set(throttle_key_, target.key); }
  // Throttled under another command's name, for commands that share one interval.
  Row& throttle_as(std::string action) { return set(throttled_, true).set(throttle_action_, std::move(action)); }
  Row& timeout(std::chrono::milliseconds t) { return set(timeout_, t); }
  Row& answer(AnswerReader reader) { return set(reader_, std::move(reader)); }
  // Harmless to repeat (reads): the bridge may send it again after a failure.
  Row& repeatable() { return set(repeat_, Repeatable::yes); }
  // Without the app handle a failed request is not retried in a restarted backend but goes
  // straight to a one-shot run.
  Row& without_app_handle() { return set(with_handle_, false); }
  Row& body(RowBody fn) { return set(body_, std::move(fn)); }
  Row& outcome(Outcome fn) { return set(outcome_, std::move(fn)); }
  Row& guard(Guard fn) { return set(guard_, std::move(fn)); }

  // The registry entry. Throws std::logic_error when the row contradicts itself (an order that
  // misses or repeats a sent parameter, a throttle target that is not a parameter, two
  // parameters with one key).
  operator Command() const;  // NOLINT: implicit on purpose, registry.add(Row(...)...)

 private:
  friend class RowCall;
  template <class Field, class Value>
  Row& set(Field& field, Value&& value) {
    field = std::forward<Value>(value);
    return *this;
  }
  void add(const ParamSpec& p) { params_.push_back(p); }
  void add(const std::vector<ParamSpec>& ps) { params_.insert(params_.end(), ps.begin(), ps.end()); }
  void check_shape() const;
  std::vector<const ParamSpec*> laid_out() const;

  std::string name_;
  std::vector<ParamSpec> params_;
  std::string operation_;
  std::vector<std::string> order_;
  Tail tail_;
  bool throttled_ = false;
  std::string throttle_key_;
  std::string throttle_action_;
  std::optional<std::chrono::milliseconds> timeout_;
  AnswerReader reader_ = pass_through();
  Repeatable repeat_ = Repeatable::no;
  bool with_handle_ = true;
  RowBody body_;
  Outcome outcome_;
  Guard guard_;
};

// One call of a row. Preparing (reading, throttling, checking, transforming, building the
// operation) happens once, on first need, so a body may refuse before any of it.
class RowCall {
 public:
  RowCall(const Row& row, const Call& call) : row_(row), call_(call) {}
  ~RowCall();
  RowCall(const RowCall&) = delete;
  RowCall& operator=(const RowCall&) = delete;

  const Call& call() const { return call_; }
  const Args& args();
  const bridge::Operation& operation();
  // Through the backend with the retry rule and the row's repeat flag.
  Result<nlohmann::json> send_result();
  nlohmann::json send();  // a failure as CommandError with its text
  // The value as T, failing with "Failed to parse {operation} response: {message}".
  template <class T>
  T read(const nlohmann::json& value) const {
    return read_answer<T>(value, row_.operation_);
  }
  // The value through the row's answer reader.
  Output answer(const nlohmann::json& value) const { return row_.reader_(value, row_.operation_); }
  // What the page receives for the backend's reply: through the row's outcome when it has one,
  // otherwise a failure as CommandError and a value through the answer reader.
  Output finish(Result<nlohmann::json> reply);

 private:
  void prepare();

  const Row& row_;
  const Call& call_;
  bool prepared_ = false;
  Args args_;
  bridge::Operation operation_;
  std::vector<std::string> scratch_files_;
};

}  // namespace wisps::commands
