// Reads the generated initial sync answer's text with each JSON parser at hand and prints, per parser, its
// speed in MB/s and in events/s (timeline events, as the apply bench counts them), beside nlohmann's own
// parse of the same text, the floor our readers build on. Best of several turns each.
// Usage: brelk_matrix_parser_bench [sizes = 100,1000,10000] [events per room]

#include <simdjson.h>

#include <boost/json/src.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/bounded_json.h"
#include "bench/growth/growth.h"
#include "bench/matrix/generated_sync.h"
#include "platform/matrix/answer_json.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTurns = 5;

struct Candidate {
  const char* name;
  // Reads the whole text; false when the parser refused it.
  std::function<bool(std::string_view)> read;
};

std::vector<Candidate> candidates(const simdjson::padded_string& padded) {
  using nlohmann::json;
  return {
      {"nlohmann parse (floor)", [](std::string_view text) { return !json::parse(text).is_discarded(); }},
      {"records::read_bounded_json",
       [](std::string_view text) {
         return brelk::records::read_bounded_json(text, {.max_depth = brelk::matrix::kMaxAnswerNesting,
                                                         .deep = brelk::records::DeepValue::drop})
             .has_value();
       }},
      {"matrix::parse_answer",
       [](std::string_view text) { return brelk::matrix::parse_answer(text).has_value(); }},
      {"boost::json::parse",
       [](std::string_view text) {
         boost::json::parse_options options;
         options.max_depth = brelk::matrix::kMaxAnswerNesting;
         boost::system::error_code error;
         const auto value = boost::json::parse(text, error, {}, options);
         return !error && value.is_object();
       }},
      {"simdjson dom (padded)",
       [&padded, parser = std::make_shared<simdjson::dom::parser>()](std::string_view) {
         // The nesting bound is set with the capacity; a text deeper than it is refused whole.
         if (parser->capacity() < padded.size() &&
             parser->allocate(padded.size(), brelk::matrix::kMaxAnswerNesting) != simdjson::SUCCESS) {
           return false;
         }
         simdjson::dom::element root;
         return parser->parse(padded).get(root) == simdjson::SUCCESS;
       }},
  };
}

double best_seconds(const Candidate& candidate, std::string_view text, bool& ok) {
  double best = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    const auto start = Clock::now();
    ok = candidate.read(text) && ok;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = turn == 0 ? seconds : std::min(best, seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const auto sizes = brelk::bench::parse_sizes(argc > 1 ? argv[1] : "100,1000,10000");
  const int events_per_room = argc > 2 ? std::atoi(argv[2]) : 50;
  if (sizes.empty() || events_per_room <= 0) {
    std::fprintf(stderr, "usage: brelk_matrix_parser_bench [sizes] [events per room]\n");
    return 2;
  }
  for (const int rooms : sizes) {
    const std::string text = brelk::bench::generated_sync(rooms, events_per_room).dump();
    const simdjson::padded_string padded(text);
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    const double events = static_cast<double>(rooms) * events_per_room;
    std::printf("sync answer of %d rooms x %d events, %.1f MB:\n", rooms, events_per_room, megabytes);
    double floor = 0;
    for (const auto& candidate : candidates(padded)) {
      bool ok = true;
      const double seconds = best_seconds(candidate, text, ok);
      if (!ok) {
        std::fprintf(stderr, "bench: %s refused the answer\n", candidate.name);
        return 1;
      }
      if (floor == 0) {
        floor = seconds;
      }
      std::printf("  %-28s %8.1f MB/s %11.0f events/s (%.2fx the floor's time)\n", candidate.name,
                  megabytes / seconds, events / seconds, seconds / floor);
    }
  }
  return 0;
}
