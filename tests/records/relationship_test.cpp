// Relationship records: the 49-field relationship with its optional times and defaulted lists,
// the fields we carry beyond it, and the answers that hold relationships, timelines, tags,
// traits, difficulty presets and the trust personality.

#include <gtest/gtest.h>

#include "records/relationship_detail.hpp"
#include "tests/records/outcome.hpp"

namespace wisps::records {
namespace {

using testing::expect_cases;
using testing::from_value;
using testing::json_of;

// A relationship with its 43 required keys and nothing else.
nlohmann::json required_relationship() {
  // These 14 keys cover identity, counters and clearance; the loop below adds 29 scores, which
  // makes 43. The optional times, the defaulted lists and the extension fields are left out on
  // purpose, so tests can see what the reader supplies for them.
  auto value = json_of(R"({"entity_id":"w2","entity_name":"Bo","entity_type":"wisp","status":"friend",
      "trust":50,"has_met":true,"is_best_friend":false,"messages_sent":3,"messages_received":4,
      "collaborations_successful":1,"collaborations_failed":0,"days_known":9,
      "clearance_profile":"social","clearance_categories":["hobbies"]})");
  for (const char* score : {"honesty", "reliability", "support", "loyalty", "respect", "friendship", "affection",
                            "engagement", "depth", "humor", "understanding", "compatibility", "admiration", "warmth",
                            "openness", "patience", "empowerment", "responsiveness", "expertise", "antagonism",
                            "resentment", "annoyance", "distrust", "rivalry", "tension", "condescension",
                            "manipulation", "dismissiveness", "betrayal"}) {
    // Scores are set as integers, although the record writes them as floats; the reader has to
    // accept both.
    value[score] = 10;
  }
  return value;
}

TEST(RelationshipRecord, RequiredKeysOnly) {
  const auto value = required_relationship();
  // Guards the fixture: a misspelt or doubled score name would change the count or fail the read
  // below.
  ASSERT_EQ(value.size(), 43u);
  const auto relationship = read<Relationship>(value);
  ASSERT_TRUE(relationship) << relationship.error();
  const auto written = to_value(relationship.value());
  // 54 keys are 43 required, 3 optional times, 3 defaulted lists and 5 extension fields. The two
  // loops below check the 11 that the input did not supply.
  EXPECT_EQ(written.size(), 54u);
  for (const char* none : {"first_contact", "last_interaction", "clearance_expires_at", "trait_scores",
                           "manual_trait_overrides", "interaction_frequency_per_day", "response_time_avg",
                           "communication_style"}) {
    EXPECT_TRUE(written[none].is_null()) << none;
  }
  // Absent lists become empty arrays and not null, so a consumer can loop over them without a
  // check.
  for (const char* empty : {"clearance_field_grants", "clearance_field_denials", "tags"}) {
    EXPECT_EQ(written[empty], nlohmann::json::array()) << empty;
  }
  // Key order and number format are checked on the written text; `trust` went in as 50 and comes
  // out as 50.0.
  EXPECT_TRUE(write(relationship.value()).starts_with(R"({"entity_id":"w2","entity_name":"Bo","entity_type":"wisp",)"
                                                      R"("status":"friend","trust":50.0,"has_met":true,)"));
}

TEST(RelationshipRecord, FieldRules) {
  // An optional time accepts null, but `tags` does not: its default covers an absent key, and an
  // explicit null is a type error. Scores have no lower bound at zero, as -3 shows, while counters
  // are u32 and refuse negatives, floats and 4294967296. In `trait_scores` each entry is a record
  // whose fields are all optional, so `{}` gives seven nulls, but a bare number such as 80 is
  // refused.
  testing::expect_field_cases<Relationship>(required_relationship(), {
      {"first_contact", "null", "null"},
      {"first_contact", "1700000000", "1700000000"},
      {"last_interaction", "1.7e9", "error invalid type: floating point `1700000000.0`, expected u64"},
      {"tags", "null", "error invalid type: null, expected a sequence"},
      {"tags", R"(["close"])", R"(["close"])"},
      {"trust", "50", "50.0"},
      {"trust", "0.1", "0.1"},
      {"trust", "1e39", "null"},
      {"betrayal", "-3", "-3.0"},
      {"messages_sent", "4294967296", "error invalid value: integer `4294967296`, expected u32"},
      {"messages_sent", "-1", "error invalid value: integer `-1`, expected u32"},
      {"messages_sent", "3.0", "error invalid type: floating point `3.0`, expected u32"},
      {"has_met", "null", "error invalid type: null, expected a boolean"},
      // Fields carried beyond the backend's documented record.
      {"trait_scores",
       R"({"curious": {"score": 80, "is_confident": true, "evidence_count": 3, "first_detected": 1700000000,
                       "volatility": 12.5, "source": "ai_direct", "trend": "rising"}, "shy": {}})",
       R"({"curious":{"score":80.0,"is_confident":true,"evidence_count":3,"first_detected":1700000000,)"
       R"("volatility":12.5,"source":"ai_direct","trend":"rising"},"shy":{"score":null,"is_confident":null,)"
       R"("evidence_count":null,"first_detected":null,"volatility":null,"source":null,"trend":null}})"},
      {"trait_scores", R"({"curious": 80})", "error invalid type: integer `80`, expected struct TraitScore"},
      {"manual_trait_overrides", R"({"curious": false})", R"({"curious":false})"},
      {"interaction_frequency_per_day", "2.5", "2.5"},
      {"response_time_avg", "90", "90.0"},
      {"communication_style", R"("warm")", R"("warm")"},
  });
  auto lacking = required_relationship();
  // `clearance_categories` is required, unlike the grant and denial lists beside it, which default
  // to empty.
  lacking.erase("clearance_categories");
  EXPECT_EQ(read<Relationship>(lacking).error(), "missing field `clearance_categories`");
}

// The array form covers the 49 documented fields. The last three may be missing because they are
// the lists with defaults, which gives the range from 46 to 49.
TEST(RelationshipRecord, ArrayFormTakes46To49Values) {
  const auto object = read<Relationship>(required_relationship()).value();
  auto values = nlohmann::json::array();
  const auto written = to_value(object);
  // The positional array is built from the record's own table, so it follows the field order
  // without repeating it here. Extension fields are skipped because the array form has no place
  // for them.
  for (const auto& field : RecordTraits<Relationship>::spec().fields) {
    if (field.presence != Presence::extension) values.push_back(written[std::string(field.key)]);
  }
  ASSERT_EQ(values.size(), 49u);
  while (values.size() > 46) values.erase(values.size() - 1);
  const auto short_form = read<Relationship>(values);
  ASSERT_TRUE(short_form) << short_form.error();
  // Cutting the last three values loses nothing: the lists were empty in the object, and the
  // reader fills them in as empty again.
  EXPECT_EQ(short_form.value(), object);

  auto too_short = values;
  // Index 45 is the last of the 46 values. The field there has no default for a missing value, so
  // the read fails with length 45.
  too_short.erase(45);
  EXPECT_EQ(read<Relationship>(too_short).error(), "invalid length 45, expected struct Relationship with 49 elements");
  auto too_long = values;
  // The first three empty arrays fill the list positions 46 to 48 with valid values, and the
  // fourth is the surplus one. That makes 50 values, and the count is the sole reason for the
  // failure.
  for (int i = 0; i < 4; ++i) too_long.push_back(nlohmann::json::array());
  EXPECT_EQ(read<Relationship>(too_long).error(), "invalid length 50, expected fewer elements in array");
}

TEST(RelationshipAnswers, RelationshipsAndTimeline) {
  const std::string relationship = required_relationship().dump();
  // `relationships` is required even in a failure answer, so `{"success": false, "error": "x"}`
  // does not read. `stats` has to be present but may be null or free-form JSON; it comes back with
  // its keys sorted and with 2.0 still a float.
  expect_cases(from_value<RelationshipResponse>, {
      {R"({"success": false, "error": "x"})", "error missing field `relationships`"},
      {R"({"success": true, "relationships": []})", "error missing field `stats`"},
      {R"({"success": true, "relationships": [], "stats": null})",
       R"(ok {"success":true,"relationships":[],"stats":null,"error":null})"},
      {R"({"success": true, "relationships": [], "stats": {"b": 1, "a": [2.0]}})",
       R"(ok {"success":true,"relationships":[],"stats":{"a":[2.0],"b":1},"error":null})"},
  });
  // The same answer is read twice: first with two complete relationships, then with `trust` erased
  // from the second. One faulty entry fails the whole answer, and the message names the missing
  // field but not the entry.
  auto answer = json_of(R"({"success": true, "stats": {}})");
  answer["relationships"] = nlohmann::json::array({required_relationship(), required_relationship()});
  EXPECT_TRUE(read<RelationshipResponse>(answer));
  answer["relationships"][1].erase("trust");
  EXPECT_EQ(read_response<RelationshipResponse>("get-wisp-relationships", answer).error(),
            "Failed to parse get-wisp-relationships response: missing field `trust`");

  // Each inner array is one timeline entry in positional form. The whole numbers 50 and 0 become
  // floats in the score fields, while the timestamp has to be an unsigned integer: 1.5 fails by
  // type and -1 by range.
  expect_cases(from_value<TimelineResponse>, {
      {R"({"success": false, "error": "x"})", "error missing field `timeline`"},
      {R"({"success": true, "timeline": [[7, 1700000000, 50, 1.5, 0, 0]]})",
       R"(ok {"success":true,"timeline":[{"block_number":7,"timestamp":1700000000,"trust":50.0,)"
       R"("compatibility":1.5,"friendship":0.0,"affection":0.0}],"error":null})"},
      {R"({"success": true, "timeline": [[7, 1.5, 50, 1.5, 0, 0]]})",
       "error invalid type: floating point `1.5`, expected u64"},
      {R"({"success": true, "timeline": [[7, -1, 50, 1.5, 0, 0]]})",
       "error invalid value: integer `-1`, expected u64"},
  });
}

TEST(RelationshipAnswers, TagsAndTraits) {
  // Here the payload is optional, so the same failure text that `RelationshipResponse` refuses
  // reads well and keeps the backend's error.
  const char* failure = R"({"success": false, "error": "x"})";
  EXPECT_EQ(from_value<TagsResponse>(failure), R"(ok {"success":false,"tags":null,"error":"x"})");
  EXPECT_EQ(from_value<TraitsResponse>(failure), R"(ok {"success":false,"traits":null,"error":"x"})");
  EXPECT_EQ(from_value<TagUpdateResponse>(failure), R"(ok {"success":false,"tags":null,"removed":null,"error":"x"})");

  // An empty `tags` map is kept as `{}` and stays distinct from the null of an answer without
  // tags. Map values are records, so a tag may come as an array of five values or as an object;
  // neither form may leave out `is_default`.
  expect_cases(from_value<TagsResponse>, {
      {R"({"success": true, "tags": {}})", R"(ok {"success":true,"tags":{},"error":null})"},
      {R"({"success": true, "tags": {"close": ["Close", "d", "i", "#fff", true]}})",
       R"(ok {"success":true,"tags":{"close":{"name":"Close","description":"d","icon":"i","color":"#fff",)"
       R"("is_default":true}},"error":null})"},
      {R"({"success": true, "tags": {"close": {"name": "Close", "description": "d", "icon": "i", "color": "#f"}}})",
       "error missing field `is_default`"},
  });
  expect_cases(from_value<TagUpdateResponse>, {
      {R"({"success": true, "removed": "yes"})", R"(error invalid type: string "yes", expected a boolean)"},
  });
  // `is_warning` is the last of seven fields and defaults to false, in the object and in the array
  // form. Six values are therefore enough, five stop at `polarity`, and an explicit null in the
  // seventh place is refused.
  expect_cases(from_value<TraitsResponse>, {
      {R"({"success": true, "traits": {"kind": {"name": "Kind", "category": "c", "description": "d",
          "icon": "i", "color": "#0f0", "polarity": "positive"}}})",
       R"(ok {"success":true,"traits":{"kind":{"name":"Kind","category":"c","description":"d","icon":"i",)"
       R"("color":"#0f0","polarity":"positive","is_warning":false}},"error":null})"},
      {R"({"success": true, "traits": {"kind": ["Kind", "c", "d", "i", "#0f0", "positive"]}})",
       R"(ok {"success":true,"traits":{"kind":{"name":"Kind","category":"c","description":"d","icon":"i",)"
       R"("color":"#0f0","polarity":"positive","is_warning":false}},"error":null})"},
      {R"({"success": true, "traits": {"kind": ["Kind", "c", "d", "i", "#0f0"]}})",
       "error invalid length 5, expected struct TraitDefinitionData with 7 elements"},
      {R"({"success": true, "traits": {"kind": ["Kind", "c", "d", "i", "#0f0", "positive", null]}})",
       "error invalid type: null, expected a boolean"},
  });
}

TEST(RelationshipAnswers, DifficultyAndTrustPersonality) {
  using Presets = TextMap<DifficultyPreset>;
  // Preset names are free map keys, and an empty map is valid. The thresholds are signed i32
  // values: -1 is accepted, 2147483648 is out of range and 2.5 is the wrong type. The last row
  // lacks three thresholds, and the first one in table order, `friend`, is named.
  expect_cases(from_value<Presets>, {
      {"{}", "ok {}"},
      {R"({"normal": {"name": "Normal", "description": "d",
           "min_interactions": {"acquaintance": -1, "friend": 10, "close_friend": 30, "best_friend": 90}}})",
       R"(ok {"normal":{"name":"Normal","description":"d","min_interactions":{"acquaintance":-1,"friend":10,)"
       R"("close_friend":30,"best_friend":90}}})"},
      {R"({"x": {"name": "X", "description": "d", "min_interactions": [2147483648, 1, 1, 1]}})",
       "error invalid value: integer `2147483648`, expected i32"},
      {R"({"x": {"name": "X", "description": "d", "min_interactions": [1, 2.5, 1, 1]}})",
       "error invalid type: floating point `2.5`, expected i32"},
      {R"({"x": {"name": "X", "description": "d", "min_interactions": {"acquaintance": 1}}})",
       "error missing field `friend`"},
  });
  // The positional form belongs to records. A map must be an object, so `[]` is not taken as an
  // empty set of presets.
  EXPECT_EQ(read_response<Presets>("get-difficulty-presets", json_of("[]")).error(),
            "Failed to parse get-difficulty-presets response: invalid type: sequence, expected a map");
  EXPECT_EQ(read<Presets>(json_of("null")).error(), "invalid type: null, expected a map");

  // With a single field, the array form is a list of one text. `[]` stops at position 0, since
  // `trust_profile` has no default.
  expect_cases(from_value<TrustPersonalityResponse>, {
      {R"(["balanced"])", R"(ok {"trust_profile":"balanced"})"},
      {R"({"trust_profile": "social"})", R"(ok {"trust_profile":"social"})"},
      {"[]", "error invalid length 0, expected struct TrustPersonalityResponse with 1 element"},
  });
  expect_cases(from_value<RelationshipSettingsResponse>, {
      {R"(["quick", "fast"])", R"(ok {"difficulty":"quick","description":"fast"})"},
  });
}

}  // namespace
}  // namespace wisps::records
