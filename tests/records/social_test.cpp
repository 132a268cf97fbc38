// Social-network and peer-to-peer records.

#include <gtest/gtest.h>

#include "records/p2p.hpp"
#include "records/social.hpp"
#include "tests/records/outcome.hpp"

namespace wisps::records {
namespace {

using testing::expect_cases;
using testing::from_value;
using testing::json_of;

// Each test here gives JSON to a record type and compares the outcome as one string: ok with the
// record written back, or error with the message. Because the record is written back in full, a
// row also pins down field order and which absent fields become null. Where a command name
// matters, read_response puts it in front of the same message.
TEST(SocialRecords, OnlineWisps) {
  // An absent online list and a null one both read as null, but an empty list stays empty. The
  // count is a signed 32-bit integer: -1 passes, 2147483648 is one past the largest, and 3.0 is
  // refused for being written as a float.
  expect_cases(from_value<OnlineWispsResponse>, {
      {R"({"success": true})", R"(ok {"success":true,"online":null,"count":null,"error":null})"},
      {R"({"success": true, "online": [], "count": -1})", R"(ok {"success":true,"online":[],"count":-1,"error":null})"},
      {R"({"success": true, "online": null})", R"(ok {"success":true,"online":null,"count":null,"error":null})"},
      {R"({"success": true, "count": 2147483648})", "error invalid value: integer `2147483648`, expected i32"},
      {R"({"success": true, "count": 3.0})", "error invalid type: floating point `3.0`, expected i32"},
      {R"({"online": []})", "error missing field `success`"},
  });
}

TEST(SocialRecords, IntroductionsAndConnections) {
  // One introduction comes as an object and one as an array: elements of the same list may mix
  // both forms, and in the array position alone decides the field.
  auto pending = json_of(R"({"success": true, "pending": [
      {"relay_id": "r1", "from_commitment": "c1", "from_name": "Ada", "conversation_id": "k", "block_hash": "h"},
      ["r2", "c2", "Bo", "k2", "h2"]]})");
  const auto read_pending = read<PendingIntroductionsResponse>(pending);
  // The next lines dereference the result, so a failed read must end the test here.
  ASSERT_TRUE(read_pending) << read_pending.error();
  EXPECT_EQ(read_pending->pending->at(1).from_name, "Bo");
  // The replacement lacks only block_hash. The first element is still good, yet the whole response
  // fails.
  pending["pending"][1] = json_of(R"({"relay_id": "r2", "from_commitment": "c2", "from_name": "Bo", "conversation_id": "k2"})");
  EXPECT_EQ(read_response<PendingIntroductionsResponse>("get-pending-introductions", pending).error(),
            "Failed to parse get-pending-introductions response: missing field `block_hash`");

  expect_cases(from_value<ConnectionsResponse>, {
      {R"({"success": true, "connections": [["c1", "Ada", "2024-05-01T10:00:00Z"]]})",
       R"(ok {"success":true,"connections":[{"commitment":"c1","name":"Ada","accepted_at":"2024-05-01T10:00:00Z"}],)"
       R"("error":null})"},
      {R"({"success": true, "connections": [["c1", "Ada"]]})",
       "error invalid length 2, expected struct Connection with 3 elements"},
  });
  expect_cases(from_value<AcceptIntroductionResponse>, {
      {R"([true, "Ada", "c1", null])", R"(ok {"success":true,"from_name":"Ada","from_commitment":"c1","error":null})"},
  });
  // In object form message, error and note may all be left out, but the array form counts them:
  // [true] has one of four elements and fails.
  expect_cases(from_value<GenerateIntroductionResponse>, {
      {R"({"success": true})", R"(ok {"success":true,"message":null,"error":null,"note":null})"},
      {R"({"success": true, "message": "Hello", "note": "no model"})", R"(ok {"success":true,"message":"Hello","error":null,"note":"no model"})"},
      {"[true]", "error invalid length 1, expected struct GenerateIntroductionResponse with 4 elements"},
  });
}

TEST(SocialRecords, NetworkAuthentication) {
  // The unknown timestamp member disappears from the output. 1.7e9 is a whole number, yet its
  // exponent makes it a float, which an i64 field refuses.
  expect_cases(from_value<TokenRefreshResponse>, {
      {R"({"success": true, "token": "t", "expires_at": 1700000000, "timestamp": 5, "wisp_id": "w"})",
       R"(ok {"success":true,"token":"t","expires_at":1700000000,"wisp_id":"w","error":null})"},
      {R"({"success": true, "expires_at": 1.7e9})", "error invalid type: floating point `1700000000.0`, expected i64"},
  });
  expect_cases(from_value<NftAuthResponse>, {
      {R"([true, true, "w", "02ab", "cat", false, "tok", -5, null])",
       R"(ok {"success":true,"authenticated":true,"wisp_id":"w","public_key":"02ab","category_id":"cat",)"
       R"("nft_verified":false,"token":"tok","token_expires_at":-5,"error":null})"},
  });
  EXPECT_EQ(read_response<NftAuthStatusResponse>("get-auth-status", json_of("{}")).error(),
            "Failed to parse get-auth-status response: missing field `success`");
}

TEST(PeerToPeerRecords, GenericFieldsPassThrough) {
  // Participants can be any JSON values: an object, a string and null sit in one list. Objects
  // come back with keys sorted, id before name. The record has four fields, so a fifth element is
  // surplus.
  expect_cases(from_value<P2PSessionResponse>, {
      {R"({"success": true, "session_id": "s1"})",
       R"(ok {"success":true,"session_id":"s1","participants":null,"error":null})"},
      {R"({"success": true, "participants": [{"name": "Ada", "id": 1}, "bo", null]})",
       R"(ok {"success":true,"session_id":null,"participants":[{"id":1,"name":"Ada"},"bo",null],"error":null})"},
      {R"([true, "s1", [], null, null])", "error invalid length 5, expected fewer elements in array"},
  });
  // Usage is kept as whatever JSON arrives, so 0 and {} are not turned into null. The array row
  // stops after usage; the missing fifth element, error, makes it too short.
  expect_cases(from_value<ProcessP2PMessageResponse>, {
      {R"({"success": true, "usage": {"total": 3, "input": 1, "output": 2}, "conversation_id": "k"})",
       R"(ok {"success":true,"response":null,"model_used":null,"usage":{"input":1,"output":2,"total":3},"error":null})"},
      {R"({"success": true, "usage": null})",
       R"(ok {"success":true,"response":null,"model_used":null,"usage":null,"error":null})"},
      {R"({"success": true, "usage": 0})", R"(ok {"success":true,"response":null,"model_used":null,"usage":0,"error":null})"},
      {R"({"success": true, "usage": {}})",
       R"(ok {"success":true,"response":null,"model_used":null,"usage":{},"error":null})"},
      {R"([true, "hi", "m", null])", "error invalid length 4, expected struct ProcessP2PMessageResponse with 5 elements"},
  });
  // An empty object is not taken for an empty list.
  EXPECT_EQ(read_response<P2PSessionsResponse>("get-p2p-sessions", json_of(R"({"success": true, "sessions": {}})")).error(),
            "Failed to parse get-p2p-sessions response: invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace wisps::records
