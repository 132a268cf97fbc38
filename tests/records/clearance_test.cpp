// Clearance, owner-information, skills and update records.

#include <gtest/gtest.h>

#include "records/clearance.hpp"
#include "records/heavy_update.hpp"
#include "records/skills.hpp"
#include "tests/records/outcome.hpp"

namespace wisps::records {
namespace {

using testing::expect_cases;
using testing::from_value;
using testing::json_of;

// Leaves out the four optional fields: reason, resolved_at, resolved_by and denial_reason.
constexpr const char* request =
    R"({"request_id":"r1","requester_id":"u2","requester_name":"Cy","requested_level":"trusted",)"
    R"("requested_categories":["health"],"status":"pending","created_at":0,"expires_at":100})";

// The same request as written back: all 12 keys in the record's fixed order, the four absent ones
// as null. Results are compared as text, so the order counts.
constexpr const char* request_written =
    R"({"request_id":"r1","requester_id":"u2","requester_name":"Cy","requested_level":"trusted",)"
    R"("requested_categories":["health"],"reason":null,"status":"pending","created_at":0,"expires_at":100,)"
    R"("resolved_at":null,"resolved_by":null,"denial_reason":null})";

std::string with_request(const char* prefix, const char* request_json, const char* suffix) {
  return std::string(prefix) + request_json + suffix;
}

TEST(ClearanceRecords, Requests) {
  // One text, two outcomes: a missing request reads as null, while requests is required even in an
  // answer that reports failure.
  const char* failure = R"({"success": false, "error": "locked"})";
  EXPECT_EQ(from_value<ClearanceRequestResponse>(failure), R"(ok {"success":false,"request":null,"error":"locked"})");
  EXPECT_EQ(from_value<ClearanceRequestsResponse>(failure), "error missing field `requests`");

  EXPECT_EQ(from_value<ClearanceRequestsResponse>(R"({"success": true, "requests": []})"),
            R"(ok {"success":true,"requests":[],"error":null})");
  EXPECT_EQ(from_value<ClearanceRequestResponse>(with_request(R"({"success": true, "request": )", request, "}")),
            std::string(R"(ok {"success":true,"request":)") + request_written + R"(,"error":null})");
  EXPECT_EQ(from_value<ClearanceRequestResponse>(R"({"success": true, "request": null})"),
            R"(ok {"success":true,"request":null,"error":null})");

  // A record may also arrive as an array, its fields in the order they are written. Here the
  // length must be exact: 11 elements fail although the one left out would only be null, which the
  // object form allows to be absent.
  expect_cases(from_value<ClearanceRequestData>, {
      {R"(["r1", "u2", "Cy", "trusted", ["health"], null, "pending", 0, 100, null, null, null])",
       (std::string("ok ") + request_written).c_str()},
      {R"(["r1", "u2", "Cy", "trusted", ["health"], null, "pending", 0, 100, null, null])",
       "error invalid length 11, expected struct ClearanceRequestData with 12 elements"},
  });
  // Each row sets one field of the request to the given JSON text. A number written with a
  // fraction or an exponent is floating point, so 1e3 is refused for a u64 though it equals 1000.
  testing::expect_field_cases<ClearanceRequestData>(json_of(request), {
      {"created_at", "1.5", "error invalid type: floating point `1.5`, expected u64"},
      {"created_at", "1e3", "error invalid type: floating point `1000.0`, expected u64"},
      {"expires_at", "-1", "error invalid value: integer `-1`, expected u64"},
      {"requested_level", "3", "error invalid type: integer `3`, expected a string"},
      {"resolved_at", "1700000000", "1700000000"},
  });

  auto list = json_of(R"({"success": true})");
  list["requests"] = nlohmann::json::array({json_of(request), json_of(request)});
  // Only the second element loses its status, so the error shows that later list items are read
  // too. The message carries the command name but not the item's position.
  list["requests"][1].erase("status");
  EXPECT_EQ(read_response<ClearanceRequestsResponse>("get-pending-clearance-requests", list).error(),
            "Failed to parse get-pending-clearance-requests response: missing field `status`");
}

TEST(ClearanceRecords, Profiles) {
  constexpr const char* profile =
      R"({"name":"Trusted","level":4,"description":"d","categories":["*"],"fields":[],"excluded_fields":["ssn"],)"
      R"("icon":"🤝","color":"#3a3"})";
  // Null and an empty map stay distinct. The array form of the last profile has seven of eight
  // fields, lacking color, and its error comes through without the map key t.
  expect_cases(from_value<ClearanceProfilesResponse>, {
      {R"({"success": true, "profiles": {}})",
       R"(ok {"success":true,"profiles":{},"auto_suggest_enabled":null,"error":null})"},
      {R"({"success": true, "profiles": null})",
       R"(ok {"success":true,"profiles":null,"auto_suggest_enabled":null,"error":null})"},
      {R"({"success": true, "profiles": []})", "error invalid type: sequence, expected a map"},
      {R"({"success": true, "profiles": {"t": ["Trusted", 4, "d", [], [], [], "🤝"]}})",
       "error invalid length 7, expected struct ClearanceProfileData with 8 elements"},
  });
  // Level is a signed 32-bit number: -1 passes, and 2147483648 is one past the largest value,
  // 2147483647.
  testing::expect_field_cases<ClearanceProfileData>(json_of(profile), {
      {"level", "-1", "-1"},
      {"level", "2147483648", "error invalid value: integer `2147483648`, expected i32"},
      {"categories", R"(["a", 1])", "error invalid type: integer `1`, expected a string"},
  });
  auto answer = json_of(R"({"success": true, "profiles": {}})");
  answer["profiles"]["trusted"] = json_of(profile);
  answer["profiles"]["trusted"].erase("icon");
  EXPECT_EQ(read_response<ClearanceProfilesResponse>("get-clearance-profiles", answer).error(),
            "Failed to parse get-clearance-profiles response: missing field `icon`");
}

TEST(ClearanceRecords, PassedThroughValues) {
  // owner_info and summary accept values of different kinds, unlike typed fields. Keys inside such
  // a value come out sorted, z after a, while the record's own keys keep their fixed order.
  expect_cases(from_value<OwnerInfoResponse>, {
      {R"({"success": true, "owner_info": {"z": 1, "a": {"y": [1, "x"], "b": null}}, "summary": "short"})",
       R"(ok {"success":true,"owner_info":{"a":{"b":null,"y":[1,"x"]},"z":1},"summary":"short","error":null})"},
      {R"({"success": true, "owner_info": [1, 2.5], "summary": 7})",
       R"(ok {"success":true,"owner_info":[1,2.5],"summary":7,"error":null})"},
      {R"({"success": true, "owner_info": null})", R"(ok {"success":true,"owner_info":null,"summary":null,"error":null})"},
  });
  // Unknown keys such as ignored are dropped, and entries may mix kinds, null included. A count of
  // 1.0 is refused because it is floating point, whole or not.
  expect_cases(from_value<AuditLogResponse>, {
      {R"({"success": true, "entries": [1, "x", null, {"b": 1, "a": 2}], "count": 4, "ignored": true})",
       R"(ok {"success":true,"entries":[1,"x",null,{"a":2,"b":1}],"count":4,"error":null})"},
      {R"({"success": true, "count": 1.0})", "error invalid type: floating point `1.0`, expected i32"},
  });
  expect_cases(from_value<SetClearanceResponse>, {
      {R"({"success": true, "clearance_profile": "social", "field_grants": ["email"]})",
       R"(ok {"success":true,"clearance_profile":"social","field_grants":["email"],"field_denials":null,"error":null})"},
  });
}

TEST(SkillsRecord, SkillsMustBeAList) {
  // Skills may be absent, which reads as null, and its items may mix kinds, but the value itself
  // must be a list: a map or a string is refused.
  expect_cases(from_value<SkillsResponse>, {
      {R"({"success": true})",
       R"(ok {"success":true,"wisp_id":null,"skills":null,"last_updated":null,"summary":null,"error":null})"},
      {R"({"success": true, "skills": []})",
       R"(ok {"success":true,"wisp_id":null,"skills":[],"last_updated":null,"summary":null,"error":null})"},
      {R"({"success": true, "skills": [{"xp": 3, "id": "chess"}, 4, null], "summary": [1]})",
       R"(ok {"success":true,"wisp_id":null,"skills":[{"id":"chess","xp":3},4,null],"last_updated":null,)"
       R"("summary":[1],"error":null})"},
      {R"({"success": true, "skills": {"chess": 1}})", "error invalid type: map, expected a sequence"},
      {R"({"success": true, "skills": "chess"})", R"(error invalid type: string "chess", expected a sequence)"},
      {R"([true, null, null, null, null])", "error invalid length 5, expected struct SkillsResponse with 6 elements"},
  });
}

TEST(UpdateRecords, WrittenWithEveryKey) {
  // Members left out of the initialiser are written as null instead of being dropped, so a reader
  // finds all seven keys.
  EXPECT_EQ(write(HeavyUpdateInfo{.available = false, .current_version = "1.2.0", .notes = "Fixes"}),
            R"({"available":false,"current_version":"1.2.0","new_version":null,"url":null,"sha256":null,)"
            R"("size":null,"notes":"Fixes"})");
  // A total of 0 stays the number 0 and does not turn into null.
  EXPECT_EQ(write(HeavyUpdateProgress{.downloaded = 4096, .total = 0}), R"({"downloaded":4096,"total":0})");
}

}  // namespace
}  // namespace wisps::records
