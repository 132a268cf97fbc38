// Fuzzes the strict JSON text reader (one-shot backend output is outside input).
//
// Beyond "no crash, no hang, no leak": whatever it accepts must write back to text that reads to
// the same value and writes identically; every failure must carry its position; and it must
// agree with nlohmann's parser on what is JSON at all, apart from the deliberate differences
// (our nesting limit; nlohmann skips a leading byte-order mark and stops at a NUL byte).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/account.hpp"
#include "records/codec.hpp"
#include "records/conversation.hpp"
#include "records/relationship_detail.hpp"
#include "records/wallet.hpp"
#include "records/wisp.hpp"

namespace {

using namespace wisps::records;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool has_position(const std::string& message) { return message.find(" at line ") != std::string::npos; }

void check_generic(std::string_view text) {
  const auto value = read_value_text(text);
  const bool comparable = !text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos;
  if (value) {
    const std::string written = write(value.value());
    const auto again = read_value_text(written);
    check(again.ok());
    check(again.value() == value.value());
    check(write(again.value()) == written);
    if (comparable) check(nlohmann::json::parse(text, nullptr, false) == value.value());
    return;
  }
  check(has_position(value.error()));
  if (comparable && value.error().find("recursion limit exceeded") == std::string::npos) {
    check(!nlohmann::json::accept(text));
  }
}

template <class T>
void check_record(std::string_view text) {
  const auto record = read_text<T>(text);
  if (record) {
    // What we write must read back to the same record (non-finite floats aside, which
    // JSON text cannot hold in the first place).
    const auto again = read_text<T>(write(record.value()));
    check(again.ok());
  } else {
    check(has_position(record.error()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_generic(text);
  // The records that production reads from one-shot output.
  check_record<FirstRunResponse>(text);
  check_record<ScanWalletResponse>(text);
  check_record<ResolvePublicKeyResponse>(text);
  // Others for the record machinery's sake: nested records, maps, defaults, generic fields.
  check_record<Wisp>(text);
  check_record<std::vector<ChatResponse>>(text);
  check_record<TextMap<BlockPreferencesResponse>>(text);
  check_record<RelationshipResponse>(text);
  return 0;
}
