// The line protocol: request lines we write, and how each line the backend writes is read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/line_reader.hpp"
#include "bridge/protocol.hpp"

namespace wisps::bridge {
namespace {

using nlohmann::json;

TEST(RequestLine, IsCompactWithKeysInAscendingOrder) {
  // The secrets are listed with password first, and one argument holds a non-ASCII letter. The
  // expected text has sorted keys at both levels, keeps é as plain UTF-8 instead of an escape, and
  // escapes only the quote inside p"w.
  auto line = make_request_line("req_1", "list-wisps", {"u1", "é"}, {{"password", "p\"w"}, {"api_key", "k"}});
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(line.value(),
            R"({"args":["u1","é"],"command":"list-wisps","id":"req_1","secrets":{"api_key":"k","password":"p\"w"}})");
  // Empty arguments and secrets are still written out, as [] and {}, so the backend finds the same
  // four keys in this line as in the one above.
  EXPECT_EQ(make_request_line("req_2", "x", {}, {}).value(), R"({"args":[],"command":"x","id":"req_2","secrets":{}})");
  // A lone 0xff byte is not valid UTF-8 and has no place in a JSON string, so the caller gets an
  // error result instead of a line.
  EXPECT_FALSE(make_request_line("req_3", "x", {"\xff"}, {}).ok());
  EXPECT_EQ(request_id(1), "req_1");
}

// What each kind of backend line turns into.
struct Case {
  const char* line;
  const char* expect;  // "skip", "ready", "stream", "result", "error:<text>", "drop:<log prefix>"
};

// Flattens the variant into one string so that a table row can state kind, id and content
// together. An answer line is split by its outcome into "result" and "error".
std::string describe(const BackendLine& parsed) {
  if (std::holds_alternative<SkipLine>(parsed)) return "skip";
  if (std::holds_alternative<ReadyLine>(parsed)) return "ready";
  if (auto* s = std::get_if<StreamLine>(&parsed)) return "stream " + s->id + " " + s->stream + " " + s->data.dump();
  if (auto* a = std::get_if<AnswerLine>(&parsed)) {
    return a->outcome.ok() ? "result " + a->id + " " + a->outcome.value().dump() : "error " + a->id + " " + a->outcome.error();
  }
  const auto& d = std::get<DroppedLine>(parsed);
  // Only the log text before its first colon is kept, so the rows don't depend on the details
  // after it; a log without a colon is kept whole.
  return "drop " + d.log.substr(0, d.log.find(':') == std::string::npos ? d.log.size() : d.log.find(':'));
}

TEST(BackendLine, EachKindIsRecognisedInOrder) {
  // Several rows carry more than one key to fix which wins: ready beats id and result, a string
  // stream beats result, and error beats result even when it is null. A stream that is not a
  // string is ignored, so that row falls through to its result.
  const Case cases[] = {
      {"", "skip"},
      {"    \t ", "skip"},
      {"  {\"ready\": true}  ", "ready"},
      {"{\"ready\": true}\r", "ready"},
      {"\xc2\xa0{\"ready\": true}\xe2\x80\x83", "ready"},  // Unicode white space around it
      {R"({"ready": true, "id": "req_1", "result": 5})", "ready"},
      {R"({"ready": false})", "drop [SIDECAR] Response missing id"},
      {R"({"id": 5, "result": 1})", "drop [SIDECAR] Response missing id"},
      {R"([1, 2])", "drop [SIDECAR] Response missing id"},
      {"not json", "drop [SIDECAR] Parse error"},
      {R"({"id": "req_1"} trailing)", "drop [SIDECAR] Parse error"},
      {R"({"id": "req_1", "result": 1e999})", "drop [SIDECAR] Parse error"},  // out of range
      {R"({"id": "req_1", "stream": "chain_state_event", "data": {"a": 1}})", "stream req_1 chain_state_event {\"a\":1}"},
      {R"({"id": "req_1", "stream": "tool_call", "data": null, "result": 1})", "stream req_1 tool_call null"},
      {R"({"id": "req_1", "stream": "x"})", "drop "},
      {R"({"id": "req_1", "stream": 5, "result": 2})", "result req_1 2"},
      {R"({"id": "req_1", "error": "boom"})", "error req_1 [DOZ] boom"},
      {R"({"id": "req_1", "error": null, "result": 1})", "error req_1 [DOZ] Unknown sidecar error"},
      {R"({"id": "req_1", "error": {"code": 3}})", "error req_1 [DOZ] Unknown sidecar error"},
      {R"({"id": "req_1", "result": null})", "result req_1 null"},
      {R"({"id": "req_1"})", "error req_1 Missing result/error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(parse_backend_line(c.line)), c.expect) << "line: " << c.line;
  }
}

TEST(BackendLine, DeeplyNestedValuesAreRefused) {
  // With the outer object this is 601 levels deep, against 101 for the accepted value below. The
  // limit lies somewhere between the two; the test does not pin it.
  std::string deep = R"({"id":"req_1","result":)" + std::string(600, '[') + std::string(600, ']') + "}";
  EXPECT_EQ(describe(parse_backend_line(deep)), "drop [SIDECAR] Parse error");
  std::string fine = R"({"id":"req_1","result":)" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_THAT(describe(parse_backend_line(fine)), ::testing::StartsWith("result req_1"));
  // Brackets inside strings do not count.
  std::string text = R"({"id":"req_1","result":")" + std::string(600, '[') + "\"}";
  EXPECT_THAT(describe(parse_backend_line(text)), ::testing::StartsWith("result req_1"));
}

TEST(EventNames, StreamNamesMapAndInvalidNamesAreRefused) {
  EXPECT_EQ(event_name_for_stream("chain_state_event"), "chain-state-event");
  EXPECT_EQ(event_name_for_stream("tool_call"), "tool-call-event");
  // The mapping is exact: a capital T is enough to miss it, and an unmapped name passes through
  // unchanged.
  EXPECT_EQ(event_name_for_stream("Tool_call"), "Tool_call");
  EXPECT_EQ(event_name_for_stream("tts-audio-ready"), "tts-audio-ready");

  for (const char* good : {"tts-text-token", "a/b:c_d", "chain-state-event", "événement", "事件", "x9"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  // Letters outside ASCII pass above, but an emoji is not a letter, and a broken UTF-8 byte is
  // refused too.
  for (const char* bad : {"", "bad name", "a.b", "a\nb", "emoji😀", "\xff"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

// Passing finish as false leaves an unterminated remainder unreported, so the caller can look at
// the reader as feeding left it.
std::vector<std::string> split(LineReader& reader, const std::vector<std::string>& chunks, bool finish = true) {
  std::vector<std::string> lines;
  auto sink = [&](std::string_view l) { lines.emplace_back(l); };
  for (const auto& c : chunks) reader.feed(c, sink);
  if (finish) reader.finish(sink);
  return lines;
}

TEST(LineReader, SplitsAtNewlinesAcrossChunks) {
  LineReader reader;
  // "abc" is joined from two chunks, "d" waits for the newline that opens the third, the second
  // newline there gives the empty line, and "last" appears only through finish().
  EXPECT_THAT(split(reader, {"ab", "c\nd", "\n\nlast"}), ::testing::ElementsAre("abc", "d", "", "last"));
}

TEST(LineReader, OverlongLinesFailOrAreCut) {
  LineReader strict(4);
  // The bound does not count the newline: "abcd" fits in 4, while "abcde" fails the reader. The
  // complete line "x" behind it is then not delivered either.
  EXPECT_THAT(split(strict, {"abcd\nabcde\nx\n"}, false), ::testing::ElementsAre("abcd"));
  EXPECT_TRUE(strict.failed());
  // The failure is lasting: a later feed returns false, and the sink would fail the test if it
  // were called.
  EXPECT_FALSE(strict.feed("more\n", [](std::string_view) { FAIL(); }));

  LineReader cutting(4, LineReader::Overflow::truncate);
  // The first line reaches ten characters over two chunks; the rest is discarded up to its
  // newline, so "hij" neither shows up as a line nor spoils "xy".
  EXPECT_THAT(split(cutting, {"abcdefg", "hij\nxy\n"}), ::testing::ElementsAre("abcd", "xy"));
  EXPECT_FALSE(cutting.failed());
}

}  // namespace
}  // namespace wisps::bridge
