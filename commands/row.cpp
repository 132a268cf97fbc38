#include "commands/row.hpp"

#include "bridge/guards.hpp"

namespace wisps::commands {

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
  return v->dump();  // booleans as true/false, integers in decimal, lists and objects as JSON text
}

Args read_params(const std::vector<Param>& params, const Call& call) {
  Args out;
  for (const auto& p : params) {
    switch (p.kind) {
      case Kind::text: out.set(p.key, call.text(p.key)); break;
      case Kind::opt_text:
        if (auto v = call.opt_text(p.key)) out.set(p.key, *v);
        break;
      case Kind::i32: out.set(p.key, call.i32(p.key)); break;
      case Kind::opt_i32:
        if (auto v = call.opt_i32(p.key)) out.set(p.key, *v);
        break;
      case Kind::i64: out.set(p.key, call.i64(p.key)); break;
      case Kind::opt_i64:
        if (auto v = call.opt_i64(p.key)) out.set(p.key, *v);
        break;
      case Kind::u64: out.set(p.key, call.u64(p.key)); break;
      case Kind::f64: out.set(p.key, call.f64(p.key)); break;
      case Kind::boolean: out.set(p.key, call.boolean(p.key)); break;
      case Kind::opt_boolean:
        if (auto v = call.opt_boolean(p.key)) out.set(p.key, *v);
        break;
      case Kind::json: out.set(p.key, call.value(p.key)); break;
      case Kind::opt_json:
        if (const auto* v = call.args().is_object() && call.args().contains(p.key) ? &call.args()[p.key] : nullptr)
          out.set(p.key, *v);
        break;
    }
  }
  return out;
}

bridge::Operation build_operation(const Row& row, const Args& args) {
  bridge::Operation op;
  op.name = row.operation;
  for (const auto& item : row.args) {
    switch (item.type) {
      case ArgItem::Type::literal: op.args.push_back(item.text); break;
      case ArgItem::Type::value:
        if (args.find(item.key)) op.args.push_back(args.text(item.key));
        break;
      case ArgItem::Type::in_place: op.args.push_back(args.text(item.key)); break;
      case ArgItem::Type::flag:
        if (args.find(item.key)) {
          op.args.push_back(item.text);
          op.args.push_back(args.text(item.key));
        }
        break;
    }
  }
  if (row.tail_) row.tail_(args, op.args);
  for (const auto& s : row.secrets)
    if (args.find(s.key)) op.secrets[s.name] = args.text(s.key);
  op.timeout = row.timeout_ms;
  return op;
}

Prepared prepare(const Row& row, const Call& call) {
  Prepared p;
  p.args = read_params(row.params, call);
  if (!row.rate_action.empty()) {
    const std::string target = row.rate_target.empty() ? std::string() : p.args.text(row.rate_target);
    if (auto s = bridge::check_rate_limit(row.rate_action, target); !s) throw CommandError(s.error());
  }
  for (const auto& [key, field] : row.ids)
    if (auto s = bridge::validate_identifier(p.args.text(key), field); !s) throw CommandError(s.error());
  p.operation = build_operation(row, p.args);
  p.app = row.with_handle ? call.app() : nullptr;
  return p;
}

Command make_command(Row row) {
  Command command;
  command.name = row.name;
  command.mode = Mode::async;
  command.repeatable = row.repeat;
  command.body = [row = std::move(row)](const Call& call) -> Output {
    const Prepared p = prepare(row, call);
    return row.reader_(execute(p.operation, p.app, row.repeat), row.operation);
  };
  return command;
}

}  // namespace wisps::commands
