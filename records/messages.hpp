#pragma once
// The reader's message texts, shared by the value path and the text path. The interface shows
// them to the user behind the command's wrap, so their wording is fixed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace wisps::records {
struct TextNumber;
}

namespace wisps::records::messages {

std::string missing_field(std::string_view key);     // missing field `key`
std::string duplicate_field(std::string_view key);   // duplicate field `key`
std::string invalid_type(std::string_view what, std::string_view expected);
std::string invalid_value(std::string_view what, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);

// Expected texts of records: "struct Wisp", "struct Wisp with 48 elements".
std::string struct_expected(std::string_view name);
std::string struct_with_elements(std::string_view name, std::size_t fields);
inline constexpr std::string_view fewer_elements = "fewer elements in array";

// How a value that did not fit is described: null, boolean `true`, integer `5`,
// floating point `3.0`, string "x", sequence, map.
std::string describe(const nlohmann::json& value);
std::string describe(const TextNumber& number);
std::string describe_string(std::string_view text);
std::string describe_integer(std::uint64_t value);
std::string describe_integer(std::int64_t value);
std::string describe_float(double value);

}  // namespace wisps::records::messages
