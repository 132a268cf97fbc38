#pragma once
// How a wire record is declared: one table of fields, from which the struct, its reader (from a
// generic value and from JSON text) and its writer are all made.
//
// In a header, inside namespace wisps::records:
//
//   // What the record is for.
//   #define WISPS_FIELDS_AuthResponse(F)   (each line but the last ends in a backslash)
//     F(success,  bool,        required)
//     F(user_id,  std::string, optional)
//     F(error,    std::string, optional)
//   WISPS_RECORD(AuthResponse);
//
// and in the matching .cpp, inside namespace wisps::records:  WISPS_RECORD_SPEC(AuthResponse)
// (see records/record_impl.hpp).
//
// Each row is F(key, type, presence). The key is the member's name and the JSON key (a member
// named after a C++ keyword takes a trailing underscore, which the key drops: `friend_`); rows are
// in declaration order, which the writer follows and the array form expects. The record's name
// is the one the error texts use ("struct AuthResponse").
//
// Types: std::string, bool, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float,
// double, nlohmann::json (any JSON value, null included), std::vector<T>, TextMap<T> (a JSON
// object read as a map; write a map-typed row with the alias, since a comma would split the
// macro argument), and any other record.
//
// Presence:
//   required      member `T`; a missing key fails ("missing field `key`"); null fails unless T
//                 is nlohmann::json
//   optional      member `std::optional<T>`; missing or null reads as none; none writes null
//   omit_if_none  like optional, but a none member's key is not written at all
//   defaulted     member `T`; a missing key reads as T{}; null fails
//   extension     like optional, but read from the object form only: a field we carry beyond
//                 the backend's documented record, so array-form answers keep their count.
//                 Put these rows last.
//
// The generated struct is a plain aggregate with value-initialised members and operator==.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wisps::records {

class JsonTextReader;
class JsonWriter;

enum class Presence : std::uint8_t { required, optional, omit_if_none, defaulted, extension };

// A JSON object read member by member into a map (written in key order; the interface relies
// on no order).
template <class T>
using TextMap = std::map<std::string, T>;

namespace detail {

// One row of a record's table, with its type's operations bound to the member.
struct FieldSpec {
  std::string_view key;
  Presence presence;
  bool (*from_value)(void* record, const nlohmann::json& value, std::string& error);
  bool (*from_text)(void* record, JsonTextReader& in);
  void (*write)(const void* record, JsonWriter& out);
  bool (*is_none)(const void* record);
};

inline constexpr std::size_t max_fields = 128;
using SeenFields = std::bitset<max_fields>;

struct RecordSpec {
  std::string_view name;
  std::span<const FieldSpec> fields;
  std::span<const std::uint8_t> by_key;  // field indices in ascending key order
  std::size_t array_fields;              // fields of the array form: all but the extensions

  // Index of the field with this key, or -1.
  int find(std::string_view key) const;
};

// The generic record reader and writer, shared by every record.
bool read_record(const RecordSpec& spec, void* record, const nlohmann::json& value,
                 std::string& error);
bool read_record(const RecordSpec& spec, void* record, JsonTextReader& in);
void write_record(const RecordSpec& spec, const void* record, JsonWriter& out);

}  // namespace detail

// Specialised by WISPS_RECORD for each record type.
template <class T>
struct RecordTraits {};

template <class T>
concept Record = requires {
  { RecordTraits<T>::spec() } -> std::same_as<const detail::RecordSpec&>;
};

}  // namespace wisps::records

#define WISPS_DETAIL_TYPE_required(T) T
#define WISPS_DETAIL_TYPE_defaulted(T) T
#define WISPS_DETAIL_TYPE_optional(T) std::optional<T>
#define WISPS_DETAIL_TYPE_omit_if_none(T) std::optional<T>
#define WISPS_DETAIL_TYPE_extension(T) std::optional<T>
#define WISPS_DETAIL_MEMBER(key, type, presence) WISPS_DETAIL_TYPE_##presence(type) key{};

// Defines struct Name from the table WISPS_FIELDS_Name. Use inside namespace wisps::records.
#define WISPS_RECORD(Name)                                      \
  struct Name {                                                 \
    WISPS_FIELDS_##Name(WISPS_DETAIL_MEMBER)                    \
    friend bool operator==(const Name&, const Name&) = default; \
  };                                                            \
  template <>                                                   \
  struct RecordTraits<Name> {                                   \
    static const detail::RecordSpec& spec();                    \
  }
