/*
 * Reading and writing recurse through the type: a list, map or optional calls the Kind of its
 * element, and a record goes through its spec, until a scalar is reached. The first failure stops
 * the whole chain, each level returning false without touching the message set below it. Output
 * objects may then be partly filled, so callers must discard them.
 */
#pragma once
// Kind<T>: how one field type is read from a generic value, read from JSON text and written.
// Scalars, any JSON value, lists, maps, optionals and records; record tables and the public
// codec functions are generic over these.
//
// from_value: on failure sets `error` to the reader's message (no position) and returns false.
// from_text:  on failure leaves the message, with its position, in the reader.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/json_text_reader.hpp"
#include "records/json_writer.hpp"
#include "records/messages.hpp"
#include "records/record.hpp"

namespace wisps::records {

// Left without a definition, so that a field type with no specialization below fails to compile.
template <class T>
struct Kind;

// Scalars and the generic value; defined in field_kinds.cpp.
template <class T>
struct ScalarKind {
  static bool from_value(const nlohmann::json& value, T& out, std::string& error);
  static bool from_text(JsonTextReader& in, T& out);
  static void write(JsonWriter& out, const T& value);
};

// Full specializations that inherit the three static functions. Each type listed needs its
// definitions in field_kinds.cpp.
template <> struct Kind<std::string> : ScalarKind<std::string> {};
template <> struct Kind<bool> : ScalarKind<bool> {};
template <> struct Kind<std::int32_t> : ScalarKind<std::int32_t> {};
template <> struct Kind<std::uint32_t> : ScalarKind<std::uint32_t> {};
template <> struct Kind<std::int64_t> : ScalarKind<std::int64_t> {};
template <> struct Kind<std::uint64_t> : ScalarKind<std::uint64_t> {};
template <> struct Kind<float> : ScalarKind<float> {};
template <> struct Kind<double> : ScalarKind<double> {};
template <> struct Kind<nlohmann::json> : ScalarKind<nlohmann::json> {};

// JSON null and an empty optional stand for each other. An optional generic value therefore reads
// null as empty, not as a value holding null.
template <class T>
struct Kind<std::optional<T>> {
  static bool from_value(const nlohmann::json& value, std::optional<T>& out, std::string& error) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    // emplace() makes a default T and the read fills it in place, so after a failure the optional
    // is not empty.
    return Kind<T>::from_value(value, out.emplace(), error);
  }
  static bool from_text(JsonTextReader& in, std::optional<T>& out) {
    // No supported type but null itself starts with "n", so one character decides. At the end of
    // the text the test is false, and the inner Kind reports it.
    if (in.peek_skipping_space() == 'n') {
      in.bump();
      out.reset();
      return in.expect_word("ull");
    }
    return Kind<T>::from_text(in, out.emplace());
  }
  static void write(JsonWriter& out, const std::optional<T>& value) {
    if (value) {
      Kind<T>::write(out, *value);
    } else {
      out.null();
    }
  }
};

// Elements are built in place at the end of the vector and keep their order. An empty array gives
// an empty list, which is not the same as a missing one.
template <class T>
struct Kind<std::vector<T>> {
  static bool from_value(const nlohmann::json& value, std::vector<T>& out, std::string& error) {
    if (!value.is_array()) {
      error = messages::invalid_type(messages::describe(value), "a sequence");
      return false;
    }
    out.clear();
    out.reserve(value.size());
    for (const auto& element : value) {
      // The message is the element's own and does not say at which index it failed.
      if (!Kind<T>::from_value(element, out.emplace_back(), error)) return false;
    }
    return true;
  }
  static bool from_text(JsonTextReader& in, std::vector<T>& out) {
    const int c = in.peek_skipping_space();
    if (c < 0) return in.fail_peeked(SyntaxError::eof_value);
    if (c != '[') return in.wrong_type("a sequence");
    // Nesting is entered before the bracket is consumed, and a refusal ends the read here. The
    // matching leave_nested runs once the last element is done.
    if (!in.enter_nested()) return false;
    in.bump();
    out.clear();
    // The loop has no condition: next_element reports another element, the end or a failure, and
    // `first` tells it whether one came before.
    for (bool first = true;;) {
      const auto step = in.next_element(first);
      if (step == JsonTextReader::Step::failed) return false;
      if (step == JsonTextReader::Step::end) break;
      if (!Kind<T>::from_text(in, out.emplace_back())) return false;
    }
    in.leave_nested();
    return in.finish_list();
  }
  static void write(JsonWriter& out, const std::vector<T>& value) {
    out.raw('[');
    // The comma goes before each element but the first, so three numbers give [1,2,3] and an empty
    // list gives [].
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out.raw(',');
      Kind<T>::write(out, value[i]);
    }
    out.raw(']');
  }
};

// Takes any key; only the members must fit T. Unlike a record, a map has no fixed fields, so no
// key can be missing or unknown.
template <class T>
struct Kind<TextMap<T>> {
  static bool from_value(const nlohmann::json& value, TextMap<T>& out, std::string& error) {
    if (!value.is_object()) {
      error = messages::invalid_type(messages::describe(value), "a map");
      return false;
    }
    out.clear();
    for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
      // out[key] inserts a default member first and the read fills it. Keys cannot repeat here, as
      // the generic object holds each one once.
      if (!Kind<T>::from_value(member, out[key], error)) return false;
    }
    return true;
  }
  static bool from_text(JsonTextReader& in, TextMap<T>& out) {
    const int c = in.peek_skipping_space();
    if (c < 0) return in.fail_peeked(SyntaxError::eof_value);
    if (c != '{') return in.wrong_type("a map");
    if (!in.enter_nested()) return false;
    in.bump();
    out.clear();
    for (bool first = true;;) {
      std::string_view key_view;
      const auto step = in.next_key(first, key_view);
      if (step == JsonTextReader::Step::failed) return false;
      if (step == JsonTextReader::Step::end) break;
      // Copied before the member is read, so that the key does not depend on the view while the
      // reader moves on.
      std::string key(key_view);
      T member{};
      // Each member is read in full before it is stored. In {"a":1,"a":2} the result is 2, but a
      // malformed first "a" would still fail the read.
      if (!in.expect_colon() || !Kind<T>::from_text(in, member)) return false;
      out.insert_or_assign(std::move(key), std::move(member));  // a repeated key keeps the last
    }
    in.leave_nested();
    return in.finish_object();
  }
  static void write(JsonWriter& out, const TextMap<T>& value) {
    out.raw('{');
    bool first = true;
    // Members go out in the map's own iteration order.
    for (const auto& [key, member] : value) {
      if (!first) out.raw(',');
      first = false;
      out.string(key);
      out.raw(':');
      Kind<T>::write(out, member);
    }
    out.raw('}');
  }
};

// Joins records to the same interface, so they can stand inside lists, maps and optionals. The
// work is done by shared functions driven by the spec; spec and object must come from the same T,
// as they do here.
template <Record T>
struct Kind<T> {
  static bool from_value(const nlohmann::json& value, T& out, std::string& error) {
    return detail::read_record(RecordTraits<T>::spec(), &out, value, error);
  }
  static bool from_text(JsonTextReader& in, T& out) {
    return detail::read_record(RecordTraits<T>::spec(), &out, in);
  }
  static void write(JsonWriter& out, const T& value) {
    detail::write_record(RecordTraits<T>::spec(), &value, out);
  }
};

}  // namespace wisps::records
