// The strict JSON text reader against nlohmann's parser on the same documents.
//
// For each document: nlohmann::json::parse, our reader building the same generic value, our
// reader filling the typed records directly, and nlohmann's parse followed by the record read
// (what the typed text path saves). The ratios at the end are ours / nlohmann's time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"
#include "records/conversation.hpp"
#include "records/wisp.hpp"

namespace {

using namespace wisps::records;

// 50 wisps as list-wisps would answer: every field filled, a nested block breakdown.
std::string wisp_list_document() {
  auto wisps = nlohmann::json::array();
  // Only some values change with i, such as the id, name, birth_timestamp, trust_score and block
  // counts; i = 3 gives birth_timestamp 1700010800 and a trust_score of 72.8. Nothing is random,
  // so every run parses the same bytes.
  for (int i = 0; i < 50; ++i) {
    const std::string id = "wisp_" + std::to_string(100000 + i);
    // nlohmann turns a braced list into an object only if each element is a pair whose first part
    // is a string. One entry that breaks this would silently make the whole record an array, and
    // the typed read needs records with named fields.
    wisps.push_back({
        {"wisp_id", id}, {"name", "Wisp number " + std::to_string(i)}, {"ai_provider", "anthropic"},
        {"ai_model", "model-large-2024"}, {"genesis_prompt", "You are a curious, kind companion who loves "
                                                            "astronomy and long walks.\nBe honest."},
        {"favorite_color", "#00ff88"}, {"voice_model", "openai:nova"}, {"tts_enabled", i % 2 == 0},
        {"creator", "user_42"}, {"birth_timestamp", 1700000000 + i * 3600}, {"home_blockchain", "bitcoincash"},
        {"created_at", "2024-11-14T22:13:20.123456"}, {"trust_score", 72.5 + i / 10.0},
        {"memory_blocks_count", 120 + i}, {"friends_count", 4}, {"total_relationships", 17},
        {"best_friend", "wisp_100003"}, {"close_friends", 2}, {"acquaintances", 6}, {"strangers", 5},
        {"highest_trust", 98.25}, {"lowest_trust", 3.5}, {"total_messages_sent", 10234},
        {"total_messages_received", 9876}, {"total_collaborations", 31}, {"successful_joint_tasks", 27},
        {"failed_joint_tasks", 4}, {"avg_reliability", 81.3}, {"avg_honesty", 90.1},
        {"avg_responsiveness", 77.7}, {"avg_compatibility", 65.4}, {"status", "active"},
        {"nft_category_id", std::string(64, 'a')}, {"mint_txid", std::string(64, 'b')},
        {"recipient_address", "bitcoincash:zq" + std::string(40, 'x')}, {"public_key", "02" + std::string(64, 'c')},
        {"genesis_block_hash", std::string(64, 'd')}, {"commitment", std::string(40, 'e')},
        {"bcmr_uri", "ipfs://bafy" + std::string(50, 'f')}, {"avatar_ipfs_cid", "bafy" + std::string(55, 'g')},
        {"avatar_url", "https://gateway.example/ipfs/bafy" + std::string(55, 'g')},
        {"avatar_local_path", "/home/user/.local/share/wisps/avatars/" + id + ".png"}, {"network", "mainnet"},
        {"block_breakdown", {{"conversation", 80 + i}, {"anchor", 30}, {"genesis", 1}, {"relationship", 9}}},
        {"wallet_address", "bitcoincash:pq" + std::string(40, 'h')}, {"wallet_owner_pubkey", "03" + std::string(64, 'i')},
        {"wallet_wisp_pubkey", "02" + std::string(64, 'j')},
        {"wallet_owner_q_address", "bitcoincash:qq" + std::string(40, 'k')},
    });
  }
  return wisps.dump();
}

// A long streamed reply: prose with line breaks, quotes, accents and emoji.
std::string conversation_document() {
  std::string reply;
  // The size is tested before each append and only whole passages are added, so the reply ends at
  // or just past 65536 bytes and no multi-byte character is cut.
  while (reply.size() < 64 * 1024) {
    reply += "Here is what I remember about \"the comet\" we saw: it crossed Cassiopeia at dawn, "
             "and you said it looked like a brushstroke. Café talk, \xf0\x9f\x8c\x8c included.\n\n"
             "1. Tail length\t~ 2\xc2\xb0\n2. Brightness: mag 4.5\n";
  }
  // dump() escapes the quotes, tabs and line breaks but leaves the UTF-8 bytes as they are, so a
  // reader of this document has to decode escapes all through one long string.
  return nlohmann::json{{"success", true}, {"wisp_id", "wisp_100001"}, {"wisp_name", "Ada"},
                        {"message", "What do you remember about the comet?"}, {"response", reply},
                        {"timestamp", 1731622400}, {"block_number", 4711}, {"current_model", "model-large-2024"},
                        {"current_provider", "anthropic"}, {"error", nullptr}, {"streaming", true},
                        {"total_chunks", 812}}
      .dump();
}

template <class Fn>
void register_case(const std::string& name, const std::string& document, Fn fn) {
  // The benchmark runs later, from main(), when the caller's temporary string is gone, so the
  // lambda keeps its own copy of the document.
  benchmark::RegisterBenchmark(name.c_str(), [document, fn](benchmark::State& state) {
    for (auto _ : state) fn(document, state);
    // Bytes are those of the JSON text, whatever the case builds from it, so the throughput of all
    // cases for one label can be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
  });
}

template <class T>
void register_document(const std::string& label, const std::string& document) {
  // The part before the slash and the label together form the key that print_ratios() looks up, so
  // a renamed case must be renamed there too.
  register_case("nlohmann_parse/" + label, document, [](const std::string& text, benchmark::State&) {
    // DoNotOptimize keeps the compiler from dropping a result nobody reads. The result is also
    // destroyed inside the timed loop, so freeing it counts, as in the other cases.
    benchmark::DoNotOptimize(nlohmann::json::parse(text));
  });
  register_case("ours_value/" + label, document, [](const std::string& text, benchmark::State& state) {
    auto value = read_value_text(text);
    // A failed read marks the run as an error, and ReportRuns() then stores no time for it.
    if (!value) state.SkipWithError(value.error().c_str());
    benchmark::DoNotOptimize(value);
  });
  register_case("ours_records/" + label, document, [](const std::string& text, benchmark::State& state) {
    auto records = read_text<T>(text);
    if (!records) state.SkipWithError(records.error().c_str());
    benchmark::DoNotOptimize(records);
  });
  register_case("nlohmann_then_read/" + label, document, [](const std::string& text, benchmark::State& state) {
    // The temporary generic value is built and freed within this statement, so its whole cost is
    // part of the time.
    auto records = read<T>(nlohmann::json::parse(text));
    if (!records) state.SkipWithError(records.error().c_str());
    benchmark::DoNotOptimize(records);
  });
}

// Prints the usual table and keeps each run's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Aggregates such as the mean or median of repeated runs are left out. With repetitions the
      // names are equal and the last one's time stays.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    // The base class prints the table; without this call only the ratios would appear.
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratios(const std::vector<std::string>& labels) const {
    std::printf("\nratios of times, ours first (below 1: ours is faster):\n");
    for (const auto& label : labels) {
      const auto time = [&](const std::string& what) {
        const auto it = times_.find(what + "/" + label);
        // Zero stands for a case that did not run or failed, for instance one left out by a
        // benchmark filter.
        return it == times_.end() ? 0.0 : it->second;
      };
      const double nlohmann = time("nlohmann_parse");
      const double then_read = time("nlohmann_then_read");
      // Both nlohmann times are divisors, so a label lacking either gets no line. If only one of
      // our times is missing, its ratio prints as 0.00.
      if (nlohmann <= 0 || then_read <= 0) continue;
      std::printf("  %-14s generic value / nlohmann parse = %.2f   records / nlohmann parse = %.2f   "
                  "records / (nlohmann parse + read) = %.2f\n",
                  label.c_str(), time("ours_value") / nlohmann, time("ours_records") / nlohmann,
                  time("ours_records") / then_read);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  register_document<std::vector<Wisp>>("wisp_list_50", wisp_list_document());
  register_document<ChatResponse>("chat_64k", conversation_document());

  // Initialize() takes the library's own flags out of argv; whatever remains is unknown and ends
  // the program before anything is timed.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These labels must match those registered above, since an unknown one is skipped without a
  // message.
  reporter.print_ratios({"wisp_list_50", "chat_64k"});
  benchmark::Shutdown();
  return 0;
}
