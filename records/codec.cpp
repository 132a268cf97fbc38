/*
 * Builds the failure sentences that commands return when an answer cannot be read, and gives the
 * generic-value form of read_text a plain function. Each wrapper puts its fixed words around the
 * reader's message; some also append the raw output.
 */
#include "records/codec.hpp"

namespace wisps::records {
namespace {

// The parts are only viewed, so they must outlive the call; the callers pass literals and their
// own arguments.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const auto part : parts) out.append(part);
  return out;
}

}  // namespace

Result<nlohmann::json> read_value_text(std::string_view text) { return read_text<nlohmann::json>(text); }

std::string parse_failure(std::string_view operation, std::string_view message) {
  return join({"Failed to parse ", operation, " response: ", message});
}

std::string backend_parse_error(std::string_view message) { return join({"Sidecar parse error: ", message}); }

std::string parse_error(std::string_view message) { return join({"Parse error: ", message}); }

std::string response_parse_failure(std::string_view message) {
  return join({"Failed to parse response: ", message});
}

// The output goes in whole, with no limit on its length.
std::string output_parse_failure(std::string_view message, std::string_view output) {
  return join({"Failed to parse response: ", message, ". Output: ", output});
}

std::string json_output_parse_failure(std::string_view message, std::string_view output) {
  return join({"Failed to parse JSON response: ", message, ". Output: ", output});
}

std::string subprocess_output_parse_failure(std::string_view message, std::string_view output) {
  return join({"Failed to parse subprocess response: ", message, ". Output: ", output});
}

}  // namespace wisps::records
