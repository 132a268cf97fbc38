#pragma once
// Standard base64 (A-Z a-z 0-9 + /, "=" padding), strict: canonical padding, no white space,
// no stray bits in the last symbol. Pages send picture and audio bytes this way.

#include <string>
#include <string_view>

#include "records/result.hpp"

namespace wisps::records {

// The bytes, or the decoder's message ("Invalid symbol 58, offset 4.", "Invalid padding", ...).
Result<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace wisps::records
