#include "records/record.hpp"

#include <algorithm>

#include "records/json_text_reader.hpp"
#include "records/json_writer.hpp"
#include "records/messages.hpp"

namespace wisps::records::detail {
namespace {

// Fields not seen in object form: the first required one (in declaration order) fails the
// read; optional and defaulted ones keep the value they were initialised with.
const FieldSpec* first_missing(const RecordSpec& spec, const SeenFields& seen) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (!seen[i] && spec.fields[i].presence == Presence::required) return &spec.fields[i];
  }
  return nullptr;
}

bool read_members(const RecordSpec& spec, void* record, JsonTextReader& in) {
  SeenFields seen;
  for (bool first = true;;) {
    std::string_view key;
    const auto step = in.next_key(first, key);
    if (step == JsonTextReader::Step::failed) return false;
    if (step == JsonTextReader::Step::end) break;
    const int index = spec.find(key);
    if (index < 0) {
      // Not ours: skipped, but it must still be well-formed.
      if (!in.expect_colon() || !in.skip_value()) return false;
      continue;
    }
    const auto& field = spec.fields[static_cast<std::size_t>(index)];
    if (seen[static_cast<std::size_t>(index)]) return in.fail_unplaced(messages::duplicate_field(field.key));
    seen.set(static_cast<std::size_t>(index));
    if (!in.expect_colon() || !field.from_text(record, in)) return false;
  }
  if (const auto* missing = first_missing(spec, seen)) {
    return in.fail_unplaced(messages::missing_field(missing->key));
  }
  return true;
}

bool read_elements(const RecordSpec& spec, void* record, JsonTextReader& in) {
  bool first = true;
  for (std::size_t i = 0; i < spec.array_fields; ++i) {
    const auto& field = spec.fields[i];
    const auto step = in.next_element(first);
    if (step == JsonTextReader::Step::failed) return false;
    if (step == JsonTextReader::Step::end) {
      if (field.presence == Presence::defaulted) continue;
      return in.fail_unplaced(
          messages::invalid_length(i, messages::struct_with_elements(spec.name, spec.array_fields)));
    }
    if (!field.from_text(record, in)) return false;
  }
  return true;  // surplus elements are found by finish_list ("trailing characters")
}

}  // namespace

int RecordSpec::find(std::string_view key) const {
  const auto it = std::lower_bound(by_key.begin(), by_key.end(), key,
                                   [&](std::uint8_t i, std::string_view k) { return fields[i].key < k; });
  return it != by_key.end() && fields[*it].key == key ? *it : -1;
}

bool read_record(const RecordSpec& spec, void* record, const nlohmann::json& value, std::string& error) {
  if (value.is_object()) {
    // A generic value holds its members in ascending byte order of their keys; that is the
    // order in which they are converted, so the first failure in that order is reported.
    SeenFields seen;
    for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
      const int index = spec.find(key);
      if (index < 0) continue;
      seen.set(static_cast<std::size_t>(index));
      if (!spec.fields[static_cast<std::size_t>(index)].from_value(record, member, error)) return false;
    }
    if (const auto* missing = first_missing(spec, seen)) {
      error = messages::missing_field(missing->key);
      return false;
    }
    return true;
  }
  if (value.is_array()) {
    const auto& elements = value.get_ref<const nlohmann::json::array_t&>();
    std::size_t next = 0;
    for (std::size_t i = 0; i < spec.array_fields; ++i) {
      const auto& field = spec.fields[i];
      if (next < elements.size()) {
        if (!field.from_value(record, elements[next++], error)) return false;
      } else if (field.presence != Presence::defaulted) {
        error = messages::invalid_length(i, messages::struct_with_elements(spec.name, spec.array_fields));
        return false;
      }
    }
    if (next < elements.size()) {
      error = messages::invalid_length(elements.size(), messages::fewer_elements);
      return false;
    }
    return true;
  }
  error = messages::invalid_type(messages::describe(value), messages::struct_expected(spec.name));
  return false;
}

bool read_record(const RecordSpec& spec, void* record, JsonTextReader& in) {
  const int c = in.peek_skipping_space();
  if (c < 0) return in.fail_peeked(SyntaxError::eof_value);
  if (c != '{' && c != '[') return in.wrong_type(messages::struct_expected(spec.name));
  const bool object = c == '{';
  if (!in.enter_nested()) return false;
  in.bump();
  const bool ok = object ? read_members(spec, record, in) : read_elements(spec, record, in);
  in.leave_nested();
  if (ok) return object ? in.finish_object() : in.finish_list();
  // Missing, duplicate and length errors are placed after the reader has looked for the
  // closing bracket (and taken it when it is there).
  if (in.has_unplaced_failure()) {
    if (object) {
      in.finish_object(false);
    } else {
      in.finish_list(false);
    }
    in.place_failure_here();
  }
  return false;
}

void write_record(const RecordSpec& spec, const void* record, JsonWriter& out) {
  out.raw('{');
  bool first = true;
  for (const auto& field : spec.fields) {
    if (field.presence == Presence::omit_if_none && field.is_none(record)) continue;
    if (!first) out.raw(',');
    first = false;
    // Keys are C++ identifiers: nothing in them needs escaping.
    out.raw('"');
    out.raw(field.key);
    out.raw("\":");
    field.write(record, out);
  }
  out.raw('}');
}

}  // namespace wisps::records::detail
