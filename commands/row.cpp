#include "commands/row.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <semaphore>
#include <set>
#include <stdexcept>

#include "bridge/guards.hpp"
#include "bridge/fd_io.hpp"
#include "bridge/temp_path.hpp"
#include "bridge/text.hpp"
#include "config/page_files.hpp"
#include "config/scoped_files.hpp"

namespace wisps::commands {

Hook identifier_check(std::string field) {
  return [field = std::move(field)](nlohmann::json value, const Call&) {
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (auto s = bridge::validate_identifier(text, field); !s) throw CommandError(s.error());
    return value;
  };
}

ParamSpec fixed(std::string text) {
  ParamSpec p;
  p.place = Place::fixed;
  p.names = {std::move(text)};
  return p;
}

AnswerReader pass_through() {
  return [](const nlohmann::json& value, const std::string&) { return Output(value); };
}

const nlohmann::json* Args::find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() || it->second.is_null() ? nullptr : &it->second;
}

std::string Args::text(const std::string& key) const {
  const nlohmann::json* v = find(key);
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  return v->dump();
}

namespace {
bool sent_in_list(Place place) {
  return place == Place::positional || place == Place::in_place || place == Place::flag;
}
}  // namespace

// The parameters that go into the argument list, in the order they are sent.
std::vector<const ParamSpec*> Row::laid_out() const {
  std::vector<const ParamSpec*> out;
  if (order_.empty()) {
    for (const auto& p : params_)
      if (sent_in_list(p.place) || p.place == Place::fixed) out.push_back(&p);
    return out;
  }
  for (const auto& key : order_)
    for (const auto& p : params_)
      if (p.key == key) out.push_back(&p);
  return out;
}

void Row::check_shape() const {
  auto fail = [&](const std::string& why) { throw std::logic_error("row " + name_ + ": " + why); };
  std::set<std::string> keys;
  for (const auto& p : params_) {
    if (p.place == Place::fixed) {
      if (!order_.empty()) fail("a fixed text cannot be placed by order()");
      continue;
    }
    if (!keys.insert(p.key).second) fail("two parameters read `" + p.key + "`");
    if ((p.place == Place::flag || p.place == Place::secret) && p.names.empty()) fail("`" + p.key + "` has no name");
  }
  if (!order_.empty()) {
    std::multiset<std::string> ordered(order_.begin(), order_.end());
    for (const auto& p : params_) {
      const auto n = ordered.count(p.key);
      if (sent_in_list(p.place) ? n != 1 : n != 0)
        fail("order() must name each positional, in-place and flag parameter once; `" + p.key + "` is named " +
             std::to_string(n) + " times");
    }
    for (const auto& key : order_)
      if (!keys.count(key)) fail("order() names `" + key + "`, which is not a parameter");
  }
  if (body_ && (outcome_ || guard_)) fail("a hand-written body reads its own reply and makes its own checks");
  if (!throttle_key_.empty() && !keys.count(throttle_key_))
    fail("the throttle target `" + throttle_key_ + "` is not a parameter");
}

namespace {

// A row's call on its way through the backend: it owns the call (the page's arguments) and the
// prepared operation, and its scratch files go when the answer has been read.
struct InFlight {
  InFlight(std::shared_ptr<const Row> r, Call c) : row(std::move(r)), call(std::move(c)), row_call(*row, call) {}
  std::shared_ptr<const Row> row;
  Call call;
  RowCall row_call;
};

// The page's answer from the backend's reply, read by the row's answer reader.
Answer answer_of(RowCall& c, Result<nlohmann::json> reply) {
  Answer a;
  try {
    a.json = c.finish(std::move(reply)).text();
    a.ok = true;
  } catch (const CommandError& e) {
    a.error = e.text();
  } catch (const std::exception& e) {
    a.error = e.what();
  } catch (...) {
    a.error = "Command " + c.call().command() + " failed";
  }
  return a;
}

}  // namespace

Row::operator Command() const {
  check_shape();
  Command command;
  command.name = name_;
  command.mode = Mode::worker;
  command.repeatable = repeat_;
  auto row = std::make_shared<const Row>(*this);
  if (body_) {
    command.body = [row](const Call& call) -> Output {
      RowCall c(*row, call);
      return row->body_(c);
    };
    return command;
  }
  // Prepared (arguments, throttle, checks, files), then sent; the answer is read and given to the
  // page where the backend's reply arrives. Only copying files into place takes long: a row
  // without that starts on the main thread.
  command.later_on_main =
      std::none_of(params_.begin(), params_.end(), [](const ParamSpec& p) { return !p.transforms.empty(); });
  command.later = [row](Call call, Reply reply) {
    auto flight = std::make_shared<InFlight>(row, std::move(call));
    RowCall& c = flight->row_call;
    if (row->guard_) row->guard_(flight->call);
    const bridge::Operation& op = c.operation();
    flight->call.backend().sidecar_execute_with_retry_async(
        op, row->with_handle_ ? flight->call.app() : nullptr, row->repeat_,
        [flight, reply = std::move(reply)](Result<nlohmann::json> r) { reply(answer_of(flight->row_call, std::move(r))); });
  };
  command.body = [later = command.later](const Call& call) -> Output {
    struct Waiter {
      std::optional<Answer> answer;
      std::binary_semaphore done{0};
    };
    auto waiter = std::make_shared<Waiter>();
    later(call, [waiter](Answer a) {
      waiter->answer.emplace(std::move(a));
      waiter->done.release();
    });
    waiter->done.acquire();
    if (!waiter->answer->ok) throw CommandError(waiter->answer->error);
    return Output::raw(std::move(waiter->answer->json));
  };
  return command;
}

void RowCall::prepare() {
  if (prepared_) return;
  for (const auto& p : row_.params_) {
    if (!p.read) continue;
    std::optional<nlohmann::json> value = p.read(call_, p.key);
    if (value && p.empty_is_absent && value->is_string() && value->get<std::string>().empty()) value.reset();
    if (!value) value = p.fallback;
    if (value) args_.set(p.key, std::move(*value));
  }
  if (row_.throttled_) {
    const std::string target = row_.throttle_key_.empty() ? std::string() : args_.text(row_.throttle_key_);
    const std::string& action = row_.throttle_action_.empty() ? row_.name_ : row_.throttle_action_;
    if (auto s = call_.limiter().check_rate_limit(action, target); !s) throw CommandError(s.error());
  }
  for (auto hooks : {&ParamSpec::checks, &ParamSpec::transforms}) {
    for (const auto& p : row_.params_) {
      for (const auto& hook : p.*hooks) {
        if (const nlohmann::json* v = args_.find(p.key)) args_.set(p.key, hook(*v, call_));
      }
      // Noted at once, so a later parameter's failure still removes this one's file.
      if (hooks == &ParamSpec::transforms && p.scratch_file && args_.has(p.key))
        scratch_files_.push_back(args_.text(p.key));
    }
  }

  operation_.name = row_.operation_;
  for (const ParamSpec* p : row_.laid_out()) {
    const bool given = args_.has(p->key);
    switch (p->place) {
      case Place::fixed: operation_.args.push_back(p->names.front()); break;
      case Place::positional:
        if (given) operation_.args.push_back(args_.text(p->key));
        break;
      case Place::in_place: operation_.args.push_back(args_.text(p->key)); break;
      case Place::flag:
        if (given) operation_.args.insert(operation_.args.end(), {p->names.front(), args_.text(p->key)});
        break;
      case Place::secret:
      case Place::read_only: break;
    }
  }
  if (row_.tail_) row_.tail_(args_, operation_.args);
  for (const auto& p : row_.params_) {
    if (p.place != Place::secret || !args_.has(p.key)) continue;
    for (const auto& name : p.names) operation_.secrets[name] = args_.text(p.key);
  }
  operation_.timeout = row_.timeout_;
  prepared_ = true;
}

RowCall::~RowCall() {
  std::error_code ignored;
  for (const auto& path : scratch_files_) std::filesystem::remove(path, ignored);
}

Hook text_to_temp_file(std::string prefix) {
  return [prefix](nlohmann::json value, const Call&) -> nlohmann::json {
    auto path = bridge::secure_temp_path(prefix);
    if (!path) throw CommandError("Failed to write temp file: " + path.error());
    const auto fail = [&](int error) {
      ::unlink(path.value().c_str());  // nothing half-written is left for the backend to read
      throw CommandError("Failed to write temp file: " + std::string(std::strerror(error)));
    };
    bridge::UniqueFd fd(::open(path.value().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) fail(errno);
    if (const int err = config::write_and_close(std::move(fd), value.get_ref<const std::string&>())) fail(err);
    return path.value().string();
  };
}

Hook page_file_copy() {
  return [](nlohmann::json value, const Call& call) -> nlohmann::json {
    const config::PathScope* scope = call.services().page_files;
    if (!scope) throw CommandError("Files named by the page cannot be read here");
    auto copy = config::copy_page_file_to_private_temp(*scope, value.get<std::string>());
    if (!copy) throw CommandError(copy.error());
    return copy.value().string();
  };
}

const Args& RowCall::args() {
  prepare();
  return args_;
}

const bridge::Operation& RowCall::operation() {
  prepare();
  return operation_;
}

Result<nlohmann::json> RowCall::send_result() {
  prepare();
  return call_.backend().sidecar_execute_with_retry(operation_, row_.with_handle_ ? call_.app() : nullptr,
                                                    row_.repeat_);
}

Output RowCall::finish(Result<nlohmann::json> reply) {
  if (row_.outcome_) return row_.outcome_(*this, std::move(reply));
  if (!reply) throw CommandError(reply.error());
  return answer(reply.value());
}

nlohmann::json RowCall::send() {
  auto result = send_result();
  if (!result) throw CommandError(result.error());
  return std::move(result).value();
}

}  // namespace wisps::commands
