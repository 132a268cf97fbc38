// The wisp, account and conversation records: their tables as the backend and the page see them.

#include <gtest/gtest.h>

#include "records/account.hpp"
#include "records/conversation.hpp"
#include "records/wisp.hpp"
#include "tests/records/outcome.hpp"

namespace wisps::records {
namespace {

using testing::from_value;
using testing::json_of;
using testing::outcome;

// Fixes the reader to `from_value<T>`, so a table in this file names just its record type.
template <class T>
void expect_cases(std::initializer_list<testing::Case> cases) {
  // The `testing::` qualifier is needed: inside this function the plain name finds the template
  // itself and hides the helper.
  testing::expect_cases(from_value<T>, cases);
}

// ---- Wisp ----

constexpr const char* minimal_wisp =
    R"({"wisp_id":"w1","name":"Ada","ai_provider":"openai","ai_model":"gpt","genesis_prompt":"Be kind",)"
    R"("favorite_color":"","created_at":"2024-01-01","status":"active"})";

// `value_json` is JSON text, so a string value needs its own quotes inside the literal, as in
// `R"("blue")"`. The assignment adds the key or replaces the one already there, and the parsed
// base is fresh on each call.
nlohmann::json minimal_with(const char* key, const char* value_json) {
  auto value = json_of(minimal_wisp);
  value[key] = json_of(value_json);
  return value;
}

TEST(WispRecord, RequiredKeysOnlyAreWrittenBackWithAllKeysInOrder) {
  // `array_fields` counts the positions of the array form. The text below has the same 48 keys:
  // the 8 from the input and 40 written as null, so a new positional field has to change both
  // expectations.
  EXPECT_EQ(RecordTraits<Wisp>::spec().array_fields, 48u);
  EXPECT_EQ(from_value<Wisp>(minimal_wisp),
            "ok "
            R"({"wisp_id":"w1","name":"Ada","ai_provider":"openai","ai_model":"gpt","genesis_prompt":"Be kind",)"
            R"("favorite_color":"","voice_model":null,"tts_enabled":null,"creator":null,"birth_timestamp":null,)"
            R"("home_blockchain":null,"created_at":"2024-01-01","trust_score":null,"memory_blocks_count":null,)"
            R"("friends_count":null,"total_relationships":null,"best_friend":null,"close_friends":null,)"
            R"("acquaintances":null,"strangers":null,"highest_trust":null,"lowest_trust":null,)"
            R"("total_messages_sent":null,"total_messages_received":null,"total_collaborations":null,)"
            R"("successful_joint_tasks":null,"failed_joint_tasks":null,"avg_reliability":null,"avg_honesty":null,)"
            R"("avg_responsiveness":null,"avg_compatibility":null,"status":"active","nft_category_id":null,)"
            R"("mint_txid":null,"recipient_address":null,"public_key":null,"genesis_block_hash":null,)"
            R"("commitment":null,"bcmr_uri":null,"avatar_ipfs_cid":null,"avatar_url":null,"avatar_local_path":null,)"
            R"("network":null,"block_breakdown":null,"wallet_address":null,"wallet_owner_pubkey":null,)"
            R"("wallet_wisp_pubkey":null,"wallet_owner_q_address":null})");
}

TEST(WispRecord, FieldConversions) {
  // Each row changes one key on its own copy of the base, so rows do not affect each other.
  // Integer fields refuse any JSON float, even a whole one such as 100.0, with "invalid type"; an
  // integer outside the range gives "invalid value", as 4294967296 does, one above the u32
  // maximum. `trust_score` takes integers and writes them as floats, 50 as 50.0. 1e39 is beyond
  // the largest 32-bit float, about 3.4e38, and is written as null instead of failing.
  testing::expect_field_cases<Wisp>(json_of(minimal_wisp), {
      {"birth_timestamp", "100", "100"},
      {"birth_timestamp", "100.5", "error invalid type: floating point `100.5`, expected u64"},
      {"birth_timestamp", "100.0", "error invalid type: floating point `100.0`, expected u64"},
      {"birth_timestamp", "-1", "error invalid value: integer `-1`, expected u64"},
      {"memory_blocks_count", "3.0", "error invalid type: floating point `3.0`, expected u32"},
      {"strangers", "4294967296", "error invalid value: integer `4294967296`, expected u32"},
      {"trust_score", "50", "50.0"},
      {"trust_score", "0.7", "0.7"},
      {"trust_score", "1e39", "null"},
      {"block_breakdown", R"({"b": 2, "a": 1})", R"({"a":1,"b":2})"},
      {"block_breakdown", "null", "null"},
      {"block_breakdown", "[1, \"x\", false]", R"([1,"x",false])"},
      {"name", "null", "error invalid type: null, expected a string"},
      {"voice_model", "5", "error invalid type: integer `5`, expected a string"},
      {"tts_enabled", R"("true")", R"(error invalid type: string "true", expected a boolean)"},
  });
}

// Unknown keys must not fail the read, and they must not reappear when the record is written.
TEST(WispRecord, KeysBeyondTheRecordAreDropped) {
  auto extra = json_of(minimal_wisp);
  extra["evaluation_model"] = "judge-small";
  extra["streaming_tts_enabled"] = false;
  // `from_value` takes text, so the modified value is dumped and parsed once more.
  const auto written = from_value<Wisp>(extra.dump());
  // An error text would contain neither key, so the two searches below prove something only once
  // the outcome is known to start with "ok ".
  EXPECT_EQ(written.rfind("ok ", 0), 0u) << written;
  EXPECT_EQ(written.find("evaluation_model"), std::string::npos) << written;
  EXPECT_EQ(written.find("streaming_tts_enabled"), std::string::npos) << written;
}

TEST(WispRecord, AnswersThatAreNoWisp) {
  auto lacking = json_of(minimal_wisp);
  lacking.erase("status");
  lacking.erase("created_at");
  // Two keys are missing and one is named. `created_at` is position 11 in the table and `status`
  // is position 31, so the table's order decides, not the order of the erasures.
  EXPECT_EQ(read<Wisp>(lacking).error(), "missing field `created_at`");
  // A failure answer has none of the wisp's keys, so the message names the first required one and
  // the backend's own error text does not appear in it.
  EXPECT_EQ(from_value<Wisp>(R"({"success": false, "error": "no such user"})"), "error missing field `wisp_id`");

  const auto with_unknown = read<Wisp>(minimal_with("colour_of_mood", R"("blue")"));
  // ASSERT stops the test here on a failed read, before `value()` is used on a result that holds
  // an error.
  ASSERT_TRUE(with_unknown);
  EXPECT_EQ(write(with_unknown.value()).find("colour_of_mood"), std::string::npos);
}

TEST(WispRecord, ArrayFormHasExactly48Values) {
  // Start with null in all 48 positions, which the optional fields accept, then overwrite the 8
  // required ones. The indexes 0 to 5, 11 and 31 are places in the written key order, so moving a
  // field in the table means changing them.
  auto values = nlohmann::json::array();
  for (int i = 0; i < 48; ++i) values.push_back(nullptr);
  const char* required[][2] = {{"0", "w1"}, {"1", "Ada"}, {"2", "openai"}, {"3", "gpt"},
                               {"4", "Be kind"}, {"5", ""}, {"11", "2024-01-01"}, {"31", "active"}};
  // The pairs hold C strings, so the index is converted from text before use; passed as text it
  // would be taken for an object key.
  for (const auto& [index, text] : required) values[std::stoul(index)] = text;

  const auto full = read<Wisp>(values);
  ASSERT_TRUE(full) << full.error();
  // The array form and the object form of the same data must give equal records.
  EXPECT_EQ(full.value(), read<Wisp>(json_of(minimal_wisp)).value());  // the extensions stay none

  auto short_one = values;
  // The value removed is null, yet the read fails: in an array even an optional field needs its
  // place. Nothing is defaulted here, so 47 values are one too few.
  short_one.erase(47);
  EXPECT_EQ(read<Wisp>(short_one).error(), "invalid length 47, expected struct Wisp with 48 elements");
  auto long_one = values;
  // Surplus values are refused as well, with a different text from the short case: it gives the
  // full count, 49, and does not name the struct.
  long_one.push_back(nullptr);
  EXPECT_EQ(read<Wisp>(long_one).error(), "invalid length 49, expected fewer elements in array");
}

TEST(WispRecord, ListWispsReadsTheWholeListOrFails) {
  using Wisps = std::vector<Wisp>;
  EXPECT_EQ(outcome(read_response<Wisps>("list-wisps", json_of("[]"))), "ok []");
  // A lone wisp object is not taken as a list of one. `read_response` puts the command's name in
  // front of the reader's message, which itself stays unchanged.
  EXPECT_EQ(read_response<Wisps>("list-wisps", json_of(minimal_wisp)).error(),
            "Failed to parse list-wisps response: invalid type: map, expected a sequence");

  // Both entries start out identical, so changing the first id makes the order visible after the
  // read.
  auto list = nlohmann::json::array({json_of(minimal_wisp), json_of(minimal_wisp)});
  list[0]["wisp_id"] = "first";
  const auto both = read<Wisps>(list);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].wisp_id, "first");  // the backend's order is kept

  // The first entry is still valid, but one bad element fails the whole list: no partial result is
  // returned, and the message does not say which element it was.
  list[1].erase("name");
  EXPECT_EQ(read_response<Wisps>("list-wisps", list).error(),
            "Failed to parse list-wisps response: missing field `name`");
}

// ---- accounts ----

TEST(AccountRecords, AuthAndCreateAccount) {
  // A login refused by the backend is still a successful read: the outcome is "ok" and the refusal
  // sits in `success` and `error`.
  expect_cases<AuthResponse>({
      {R"({"success": false, "error": "Invalid password"})",
       R"(ok {"success":false,"user_id":null,"data_dir":null,"error":"Invalid password"})"},
      {R"({"success": true, "user_id": "u1", "data_dir": "/d"})",
       R"(ok {"success":true,"user_id":"u1","data_dir":"/d","error":null})"},
  });
  EXPECT_EQ(read_response<AuthResponse>("authenticate", json_of(R"({"user_id": "u"})")).error(),
            "Failed to parse authenticate response: missing field `success`");
  // Same fields, its own name in the texts.
  EXPECT_EQ(from_value<CreateAccountResponse>("[true]"),
            "error invalid length 1, expected struct CreateAccountResponse with 4 elements");
}

TEST(AccountRecords, FirstRunLeavesOutLegacyFieldsThatAreNone) {
  // The legacy keys are left out when they hold nothing, whether absent or null in the input. An
  // empty `legacy_users` list counts as a value and is written, so the page can tell `[]` from no
  // list. The other records in these tables write null for a missing optional field.
  expect_cases<FirstRunResponse>({
      {R"({"is_first_run": true})", "error missing field `users`"},
      {R"({"is_first_run": true, "users": []})", R"(ok {"is_first_run":true,"users":[]})"},
      {R"({"is_first_run": true, "users": [], "legacy_data_dir": null, "legacy_users": ["a"]})",
       R"(ok {"is_first_run":true,"users":[],"legacy_users":["a"]})"},
      {R"({"is_first_run": true, "users": ["x"], "legacy_data_dir": "/old", "legacy_users": []})",
       R"(ok {"is_first_run":true,"users":["x"],"legacy_data_dir":"/old","legacy_users":[]})"},
      {R"({"is_first_run": false, "users": ["a", 1]})", "error invalid type: integer `1`, expected a string"},
      // The generic value keeps one member per key, so a repeated key is no error on this path.
      {R"({"users": [], "users": ["b"], "is_first_run": true})", R"(ok {"is_first_run":true,"users":["b"]})"},
  });
  // What check_first_run builds itself after a failed one-shot run.
  EXPECT_EQ(write(FirstRunResponse{.is_first_run = true}), R"({"is_first_run":true,"users":[]})");
}

TEST(AccountRecords, FirstRunFromOneShotOutputIsWrappedWithTheOutput) {
  const std::string output = "{\"is_first_run\":true,\"users\":[]}\n{}";
  const auto result = read_text<FirstRunResponse>(output);
  ASSERT_FALSE(result);
  // The wrapper appends the whole output, line break included, so the stray part can be seen in
  // the message.
  EXPECT_EQ(output_parse_failure(result.error(), output),
            "Failed to parse response: trailing characters at line 2 column 1. Output: " + output);
}

TEST(AccountRecords, DeleteResponse) {
  // 2.5e2 equals 250, but JSON parsing makes it a float, so an i64 field refuses it; the message
  // shows the parsed number, 250.0, not the original spelling.
  expect_cases<DeleteResponse>({
      {R"({"success": true, "wisp_id": "w", "swept_sats": 250})",
       R"(ok {"success":true,"wisp_id":"w","swept_sats":250,"error":null})"},
      {R"({"success": true, "swept_sats": 2.5e2})", "error invalid type: floating point `250.0`, expected i64"},
  });
}

// ---- conversations ----

TEST(ConversationRecords, ChatResponseKeepsStreamingFieldsAfterError) {
  // `streaming` and `total_chunks` follow `error` in the table, so in the array row "down" is
  // position 9, true is 10 and 4 is 11. Moving them would assign array values to the wrong fields.
  // `block_number` is signed and accepts -3. The last row has 11 values and fails, although the
  // missing `total_chunks` may be absent from an object.
  expect_cases<ChatResponse>({
      {R"({"success": true, "response": "Hi"})",
       R"(ok {"success":true,"wisp_id":null,"wisp_name":null,"message":null,"response":"Hi","timestamp":null,)"
       R"("block_number":null,"current_model":null,"current_provider":null,"error":null,"streaming":null,)"
       R"("total_chunks":null})"},
      {R"({"success": true, "timestamp": 1.5})", "error invalid type: floating point `1.5`, expected i64"},
      {R"({"success": true, "streaming": "true"})", R"(error invalid type: string "true", expected a boolean)"},
      {R"([false, null, null, null, null, null, -3, null, null, "down", true, 4])",
       R"(ok {"success":false,"wisp_id":null,"wisp_name":null,"message":null,"response":null,"timestamp":null,)"
       R"("block_number":-3,"current_model":null,"current_provider":null,"error":"down","streaming":true,)"
       R"("total_chunks":4})"},
      {R"([false, null, null, null, null, null, null, null, null, "down", true])",
       "error invalid length 11, expected struct ChatResponse with 12 elements"},
  });
}

TEST(ConversationRecords, BlockPreferencesRequireEveryField) {
  // The text is already in table order and in the writer's compact form, so the expected output is
  // the input itself.
  constexpr const char* full =
      R"({"individual_auto_anchor":true,"individual_anchor_threshold":20,"group_auto_anchor":false,)"
      R"("group_anchor_threshold":30,"auto_sync_ipfs_on_anchor":true,"auto_sync_ipfs_periodic":false,)"
      R"("auto_sync_ipfs_interval":60})";
  EXPECT_EQ(from_value<BlockPreferencesResponse>(full), std::string("ok ") + full);

  // A null pointer stands for leaving the key out, while the text "null" sets it to JSON null; the
  // two give different errors. 2147483648 is one above the i32 maximum.
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "missing field `auto_sync_ipfs_interval`"},
      {"null", "invalid type: null, expected i32"},
      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
  };
  for (const auto& [interval, expected] : cases) {
    auto value = json_of(full);
    // This tests the pointer, not the text, so the "null" row takes the branch that sets the key.
    if (interval) {
      value["auto_sync_ipfs_interval"] = json_of(interval);
    } else {
      value.erase("auto_sync_ipfs_interval");
    }
    EXPECT_EQ(read<BlockPreferencesResponse>(value).error(), expected);
  }
  // Several missing: the first in table order is named.
  EXPECT_EQ(from_value<BlockPreferencesResponse>(R"({"auto_sync_ipfs_interval": 5, "individual_auto_anchor": true})"),
            "error missing field `individual_anchor_threshold`");
}

TEST(ConversationRecords, ImageAnswers) {
  // `description` stays null when no analysis came back; a false `success` does not fail the read.
  expect_cases<AnalyzeImageResponse>({
      {R"({"success": false, "error": "no vision model"})",
       R"(ok {"success":false,"wisp_id":null,"description":null,"error":"no vision model"})"},
  });
  expect_cases<SaveImageResponse>({
      {R"({"success": true, "file_path": "/p/a.png", "filename": "a.png"})",
       R"(ok {"success":true,"wisp_id":null,"file_path":"/p/a.png","filename":"a.png","error":null})"},
  });
}

// "m" and "out" mark where each argument lands. `parse_failure` also takes the command's name, and
// the last two add the raw output after the message. The expected texts are exact, so a change of
// wording in any wrapper shows up here.
TEST(Wraps, EachCommandsTextAroundTheReadersMessage) {
  EXPECT_EQ(parse_failure("cleanup", "m"), "Failed to parse cleanup response: m");
  EXPECT_EQ(backend_parse_error("m"), "Sidecar parse error: m");
  EXPECT_EQ(parse_error("m"), "Parse error: m");
  EXPECT_EQ(response_parse_failure("m"), "Failed to parse response: m");
  EXPECT_EQ(json_output_parse_failure("m", "out"), "Failed to parse JSON response: m. Output: out");
  EXPECT_EQ(subprocess_output_parse_failure("m", "out"), "Failed to parse subprocess response: m. Output: out");
}

}  // namespace
}  // namespace wisps::records
