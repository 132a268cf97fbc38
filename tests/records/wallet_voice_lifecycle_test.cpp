// Voice and monitor, wallet and chain, and wisp lifecycle and backup records.

#include <gtest/gtest.h>

#include "records/lifecycle.hpp"
#include "records/voice.hpp"
#include "records/wallet.hpp"
#include "tests/records/outcome.hpp"

namespace wisps::records {
namespace {

using testing::expect_cases;
using testing::from_text;
using testing::from_value;
using testing::json_of;

// Rows whose errors are given by their beginning; the text path adds the position.
template <class T>
void expect_text_cases(std::initializer_list<testing::Case> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string got = from_text<T>(c.input);
    if (std::string_view(c.expected).starts_with("ok ")) {
      EXPECT_EQ(got, c.expected);
    } else {
      // Adding the words " at line " to the expected text makes sure the message has ended there,
      // so a row cannot pass on half a message. The line number is left open because some inputs
      // contain newlines.
      EXPECT_TRUE(got.starts_with(std::string(c.expected) + " at line ")) << got;
    }
  }
}

// ---- wallet and chain ----

constexpr const char* found_wisp =
    R"({"wisp_id":"w1","wisp_name":"Ada","category_id":"cat","ipfs_cid":"bafy","chain_length":12,)"
    R"("sync_timestamp":1700000000})";

// The argument goes in as raw JSON, so a test can place an object, a short array or a bad value
// where one wisp belongs.
std::string scan_with(const std::string& wisp) { return R"({"success":true,"wisps":[)" + wisp + "]}"; }

TEST(WalletRecords, ScanOutputIsExactlyOneRecord) {
  // Blank output fails as an unfinished value, newlines around the record are fine, and other text
  // after it is an error. already_imported may be left out and becomes false, but null is refused.
  // An array of five lacks sync_timestamp and is too short, one of six is complete, and one of
  // eight leaves trailing characters. The strings behind c_str() are temporaries that live until
  // this whole call ends, so the pointers hold while the rows are read.
  expect_text_cases<ScanWalletResponse>({
      {"", "error EOF while parsing a value"},
      {"  \n\t", "error EOF while parsing a value"},
      {"\n\n{\"success\":true}", R"(ok {"success":true,"wisps":null,"error":null})"},
      {"{\"success\":true,\"wisps\":[]}\n", R"(ok {"success":true,"wisps":[],"error":null})"},
      {"{\"success\":true}\nscan finished", "error trailing characters"},
      {scan_with(found_wisp).c_str(),
       R"(ok {"success":true,"wisps":[{"wisp_id":"w1","wisp_name":"Ada","category_id":"cat","ipfs_cid":"bafy",)"
       R"("chain_length":12,"sync_timestamp":1700000000,"already_imported":false}],"error":null})"},
      {scan_with(R"(["w1","Ada","cat","bafy",12,1700000000])").c_str(),
       R"(ok {"success":true,"wisps":[{"wisp_id":"w1","wisp_name":"Ada","category_id":"cat","ipfs_cid":"bafy",)"
       R"("chain_length":12,"sync_timestamp":1700000000,"already_imported":false}],"error":null})"},
      {scan_with(R"(["w1","Ada","cat","bafy",12])").c_str(),
       "error invalid length 5, expected struct WalletWispInfo with 7 elements"},
      {scan_with(R"(["w1","Ada","cat","bafy",12,1700000000,true,"x"])").c_str(), "error trailing characters"},
      {scan_with(R"({"wisp_id":"w1","wisp_name":"Ada","category_id":"c","ipfs_cid":"b","chain_length":1,)"
                 R"("sync_timestamp":2,"already_imported":null})").c_str(),
       "error invalid type: null, expected a boolean"},
      {scan_with(R"({"wisp_id":"w1","wisp_name":"Ada","category_id":"c","chain_length":1,"sync_timestamp":2})").c_str(),
       "error missing field `ipfs_cid`"},
      {scan_with(R"(["w1","Ada","c","b",4294967296,2])").c_str(), "error invalid value: integer `4294967296`, expected u32"},
      {scan_with(R"(["w1","Ada","c","b",-1,2])").c_str(), "error invalid value: integer `-1`, expected u32"},
      {scan_with(R"(["w1","Ada","c","b",1,-2])").c_str(), "error invalid value: integer `-2`, expected u64"},
  });
  const std::string output = "{\"success\":true}\nscan finished";
  EXPECT_EQ(json_output_parse_failure(read_text<ScanWalletResponse>(output).error(), output),
            "Failed to parse JSON response: trailing characters at line 2 column 1. Output: " + output);
}

TEST(WalletRecords, PublicKeyLookupNeedsFound) {
  // found must be present even when a key is given, while public_key may be absent and is then
  // null. With several fields missing, the first in field order is named: success before found.
  expect_text_cases<ResolvePublicKeyResponse>({
      {R"({"success": true, "found": false})", R"(ok {"success":true,"public_key":null,"found":false,"error":null})"},
      {R"({"success": true, "public_key": "02ab"})", "error missing field `found`"},
      {R"({"extra": 1})", "error missing field `success`"},
  });
}

TEST(WalletRecords, BridgeAnswers) {
  expect_cases(from_value<TransferWispResponse>, {
      {R"({"success": true, "transfer_txid": "t", "local_deleted": null})",
       R"(ok {"success":true,"transfer_txid":"t","recipient_address":null,"ipfs_cid":null,"local_deleted":null,)"
       R"("error":null})"},
  });
  expect_cases(from_value<SyncToChainResponse>, {
      {R"({"success": true, "chain_length": 3.0})", "error invalid type: floating point `3.0`, expected u32"},
  });
  // A reported failure is a well-formed record, so reading it succeeds; a caller has to look at
  // success and error itself.
  expect_cases(from_value<ImportFromWalletResponse>, {
      {R"({"success": false, "error": "no NFT"})",
       R"(ok {"success":false,"wisp_id":null,"wisp_name":null,"wisp_dir":null,"error":"no NFT"})"},
  });
}

// ---- voice and monitors ----

constexpr const char* visualizer =
    R"({"enabled":true,"waveform_style":2,"color_theme":"aurora","gradient_style":"radial","sensitivity":50,)"
    R"("animation_smoothness":"high","audio_offset_ms":-120,"frequency_range":3})";

TEST(VoiceRecords, VisualizerSettings) {
  EXPECT_EQ(from_value<VisualizerSettingsResponse>(visualizer),
            R"(ok {"enabled":true,"waveform_style":2,"color_theme":"aurora","gradient_style":"radial",)"
            R"("sensitivity":50,"animation_smoothness":"high","audio_offset_ms":-120,"frequency_range":3,)"
            R"("output_monitor":0})");
  // Each row sets a single field of the sample and expects either the error or that field's
  // written value, without the ok prefix. output_monitor may be absent, but null is not taken for
  // absent.
  testing::expect_field_cases<VisualizerSettingsResponse>(json_of(visualizer), {
      {"sensitivity", "50.0", "error invalid type: floating point `50.0`, expected i32"},
      {"audio_offset_ms", "2147483648", "error invalid value: integer `2147483648`, expected i32"},
      {"output_monitor", "null", "error invalid type: null, expected i32"},
      {"output_monitor", "2", "2"},
  });
  auto lacking = json_of(visualizer);
  // Two required fields are removed to show which is named: waveform_style comes first in the
  // record, although sensitivity comes first in the alphabet.
  lacking.erase("waveform_style");
  lacking.erase("sensitivity");
  EXPECT_EQ(read<VisualizerSettingsResponse>(lacking).error(), "missing field `waveform_style`");
  // Eight elements are enough because output_monitor, the ninth, has a default. With seven,
  // frequency_range is missing too, and the message still counts all nine fields.
  expect_cases(from_value<VisualizerSettingsResponse>, {
      {R"([true, 2, "aurora", "radial", 50, "high", -120, 3])",
       R"(ok {"enabled":true,"waveform_style":2,"color_theme":"aurora","gradient_style":"radial",)"
       R"("sensitivity":50,"animation_smoothness":"high","audio_offset_ms":-120,"frequency_range":3,)"
       R"("output_monitor":0})"},
      {R"([true, 2, "aurora", "radial", 50, "high", -120])",
       "error invalid length 7, expected struct VisualizerSettingsResponse with 9 elements"},
  });
}

TEST(VoiceRecords, SpeechPathsAndMonitors) {
  expect_cases(from_value<SpeechResponse>, {
      {R"({"success": true})", R"(ok {"success":true,"audio_path":null,"total_chunks":null,"wisp_id":null,"error":null})"},
      {R"({"success": true, "total_chunks": 2.0})", "error invalid type: floating point `2.0`, expected i32"},
  });
  // This record has no success field and its path is optional, so an empty object is a complete
  // answer.
  EXPECT_EQ(from_value<GoogleTTSPathResponse>("{}"), R"(ok {"path":null})");
  EXPECT_EQ(from_value<SetPathResponse>(R"({"success": true, "path": "/k.json"})"),
            R"(ok {"success":true,"path":"/k.json","error":null})");

  // Designated initializers must name the fields in declaration order, or the code does not
  // compile. The negative x shows that coordinates are signed.
  const MonitorsResponse monitors{.monitors = {
      {.id = 1, .name = "Monitor 1 (Primary)", .width = 2560, .height = 1440, .x = 0, .y = 0, .is_primary = true},
      {.id = 2, .name = "Monitor 2", .width = 1920, .height = 1080, .x = -1920, .y = 200, .is_primary = false},
  }};
  // The first piece uses the delimiter j because the monitor name ends in a parenthesis followed
  // by a quote, which would close a plain raw string early. write gives bare JSON, without the ok
  // that from_value puts in front.
  EXPECT_EQ(write(monitors),
            R"j({"monitors":[{"id":1,"name":"Monitor 1 (Primary)","width":2560,"height":1440,"x":0,"y":0,)j"
            R"("is_primary":true},{"id":2,"name":"Monitor 2","width":1920,"height":1080,"x":-1920,"y":200,)"
            R"("is_primary":false}]})");
}

// ---- lifecycle and backups ----

TEST(LifecycleRecords, PrepareMintHasNoEnvelope) {
  // All five fields are required. success is not a field here, so it is dropped when the others
  // are present; an answer with just success and error fails on pending_id, the first field, and
  // its own error text is not in the message.
  expect_cases(from_value<PrepareWispMintResponse>, {
      {R"({"pending_id": "p", "wisp_id": "w", "wc_transaction": "tx", "category_id": "c", "commitment": "m",
           "success": true})",
       R"(ok {"pending_id":"p","wisp_id":"w","wc_transaction":"tx","category_id":"c","commitment":"m"})"},
      {R"(["p", "w", "tx", "c", "m"])",
       R"(ok {"pending_id":"p","wisp_id":"w","wc_transaction":"tx","category_id":"c","commitment":"m"})"},
      {R"({"pending_id": "p", "wisp_id": "w", "wc_transaction": "tx", "category_id": "c"})",
       "error missing field `commitment`"},
      {R"({"pending_id": "p", "wisp_id": "w", "wc_transaction": null, "category_id": "c", "commitment": "m"})",
       "error invalid type: null, expected a string"},
      {R"({"success": false, "error": "wallet not linked"})", "error missing field `pending_id`"},
  });
}

TEST(LifecycleRecords, CleanupLeavesOutWhatIsNone) {
  // Unlike the records above, this one leaves a null field out when written, whether it was absent
  // or null in the input. Zero and an empty list are values and stay. A count of -2 passes, as the
  // field is signed.
  expect_cases(from_value<CleanupIncompleteWispsResponse>, {
      {R"({"success": true})", R"(ok {"success":true})"},
      {R"({"success": true, "deleted_count": 0, "deleted_dirs": []})",
       R"(ok {"success":true,"deleted_count":0,"deleted_dirs":[]})"},
      {R"({"success": true, "deleted_dirs": null, "deleted_count": -2})", R"(ok {"success":true,"deleted_count":-2})"},
      {R"({"success": false, "error": "busy"})", R"(ok {"success":false,"error":"busy"})"},
  });
  // The empty list is read as the record's array form with no elements, hence a length error and
  // not a type error.
  EXPECT_EQ(parse_failure("cleanup", read<CleanupIncompleteWispsResponse>(json_of("[]")).error()),
            "Failed to parse cleanup response: invalid length 0, expected struct CleanupIncompleteWispsResponse with 4 elements");
}

TEST(LifecycleRecords, ExportImportAndBackups) {
  // block_count is a u32: 4294967296 is 2^32, one past the largest, and -1 falls below zero. Both
  // are invalid values rather than wrong types.
  expect_cases(from_value<ExportWispResponse>, {
      {R"({"success": true, "wisp_id": "w", "wisp_name": "Ada", "block_count": 7})",
       R"(ok {"success":true,"file_path":null,"block_count":7,"wisp_name":"Ada","wisp_id":"w","error":null})"},
      {R"({"success": true, "block_count": 4294967296})", "error invalid value: integer `4294967296`, expected u32"},
      {R"({"success": true, "block_count": -1})", "error invalid value: integer `-1`, expected u32"},
  });
  expect_cases(from_value<ImportWispResponse>, {
      {R"({"success": true, "wisp_name": "Ada", "wisp_id": "w"})",
       R"(ok {"success":true,"wisp_id":"w","wisp_name":"Ada","block_count":null,"error":null})"},
  });
  // held_elsewhere comes after error in the written record. A null count and a count of 0 stay
  // different. One entry in held_elsewhere without user_id fails the whole response.
  expect_cases(from_value<ImportAccountBackupResponse>, {
      {R"({"success": true, "imported_count": null, "user_id": "u"})",
       R"(ok {"success":true,"imported_count":null,"skipped_count":null,"user_id":"u","error":null,)"
       R"("held_elsewhere":null})"},
      {R"({"success": true, "imported_count": 0, "skipped_count": 1, "held_elsewhere": [{"wisp_name": "Ada", "user_id": "alice"}]})",
       R"(ok {"success":true,"imported_count":0,"skipped_count":1,"user_id":null,"error":null,)"
       R"("held_elsewhere":[{"wisp_name":"Ada","user_id":"alice"}]})"},
      {R"({"success": true, "held_elsewhere": [{"wisp_name": "Ada"}]})", "error missing field `user_id`"},
  });
  expect_cases(from_value<UploadAvatarToIpfsResponse>, {
      {R"([true, "w", "Ada", "bafy", "https://g/ipfs/bafy", "uploaded", null])",
       R"(ok {"success":true,"wisp_id":"w","wisp_name":"Ada","avatar_ipfs_cid":"bafy",)"
       R"("ipfs_gateway_url":"https://g/ipfs/bafy","message":"uploaded","error":null})"},
  });
  expect_cases(from_value<ExportAccountBackupResponse>, {
      {R"({"success": true, "wisp_count": 3})", R"(ok {"success":true,"file_path":null,"wisp_count":3,"error":null})"},
  });
}

}  // namespace
}  // namespace wisps::records
