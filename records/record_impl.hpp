#pragma once
// WISPS_RECORD_SPEC(Name): builds the field table of a record declared with WISPS_RECORD.
// Put it in the record's .cpp, inside namespace wisps::records, so each record's readers and
// writer are compiled once rather than in every file that uses the record.

#include <algorithm>
#include <array>
#include <numeric>
#include <type_traits>

#include "records/field_kinds.hpp"
#include "records/record.hpp"

namespace wisps::records::detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// The operations of one member, with the record behind a void pointer so that every record
// shares one table layout and one generic reader.
template <auto Member>
struct FieldOps {
  using Class = typename MemberOf<decltype(Member)>::Class;
  using Type = typename MemberOf<decltype(Member)>::Type;

  static bool from_value(void* record, const nlohmann::json& value, std::string& error) {
    return Kind<Type>::from_value(value, static_cast<Class*>(record)->*Member, error);
  }
  static bool from_text(void* record, JsonTextReader& in) {
    return Kind<Type>::from_text(in, static_cast<Class*>(record)->*Member);
  }
  static void write(const void* record, JsonWriter& out) {
    Kind<Type>::write(out, static_cast<const Class*>(record)->*Member);
  }
  static bool is_none(const void* record) {
    if constexpr (is_optional<Type>) {
      return !(static_cast<const Class*>(record)->*Member).has_value();
    } else {
      return false;
    }
  }
};

template <auto Member, Presence P>
constexpr FieldSpec field(std::string_view key) {
  return {key, P, &FieldOps<Member>::from_value, &FieldOps<Member>::from_text,
          &FieldOps<Member>::write, &FieldOps<Member>::is_none};
}

template <std::size_t N>
constexpr std::array<std::uint8_t, N> key_order(const FieldSpec (&fields)[N]) {
  static_assert(N <= max_fields, "a record has at most max_fields fields");
  std::array<std::uint8_t, N> order{};
  std::iota(order.begin(), order.end(), std::uint8_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::uint8_t a, std::uint8_t b) { return fields[a].key < fields[b].key; });
  return order;
}

// A member named after a C++ keyword carries a trailing underscore (`friend_`); its key does not.
constexpr std::string_view json_key(std::string_view member) {
  return member.ends_with('_') ? member.substr(0, member.size() - 1) : member;
}

template <std::size_t N>
constexpr std::size_t array_form_size(const FieldSpec (&fields)[N]) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].presence == Presence::extension) {
      continue;
    }
    // Extensions stand after every field of the array form.
    if (count != i) throw "an extension field must come after all other fields";
    ++count;
  }
  return count;
}

}  // namespace wisps::records::detail

#define WISPS_DETAIL_FIELD(key, type, presence) \
  detail::field<&Self::key, Presence::presence>(detail::json_key(#key)),

#define WISPS_RECORD_SPEC(Name)                                                        \
  const detail::RecordSpec& RecordTraits<Name>::spec() {                               \
    using Self = Name;                                                                 \
    static constexpr detail::FieldSpec fields[] = {WISPS_FIELDS_##Name(WISPS_DETAIL_FIELD)}; \
    static constexpr auto order = detail::key_order(fields);                           \
    static constexpr detail::RecordSpec spec{#Name, fields, order,                     \
                                             detail::array_form_size(fields)};         \
    return spec;                                                                       \
  }
