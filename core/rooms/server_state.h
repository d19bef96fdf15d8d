#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "base/runtime/executor.h"
#include "platform/matrix/client.h"

// Room state asked from, and written to, the homeserver itself: where a stale local copy would lose a
// change (before a read-modify-write) or where the server's list of a space's channels is wanted.
namespace brelk::rooms {

inline constexpr int kStateWriteRetries = 12;
inline constexpr std::chrono::milliseconds kShortestRetryWait{500};
inline constexpr std::chrono::milliseconds kLongestRetryWait{15'000};
inline constexpr std::chrono::milliseconds kUnnamedRetryWait{2'000};
inline constexpr std::chrono::seconds kStateWriteBound{180};

// Room ids must be Matrix room ids before they go into a request path (the text of the parser's refusal
// otherwise).
Result<void> check_room_id(const std::string& room_id);

// The server's answer as it gave it (a whole event or the content alone); none when it has no such event
// (404); any other failure is an error.
rt::Task<Result<std::optional<nlohmann::json>>> fetch_state_json(matrix::Client& client, std::string room_id,
                                                                 std::string type, std::string state_key);
// The content of an answer of `fetch_state_json`: `content` of a whole event, else the answer itself.
nlohmann::json content_of_answer(const nlohmann::json& answer);

// The space's children as the homeserver lists them now (m.space.child with a non-empty `via` and a text
// state key), in the answer's order; failures carry the context "server state".
rt::Task<Result<std::vector<std::string>>> fetch_space_children(matrix::Client& client, std::string space_id);

// The wait a rate-limit failure names, in milliseconds: a duration as given, a point in time as the time
// left from `now` (0 when it has passed); none when it names no wait.
std::optional<std::uint64_t> retry_after_from_error(const Error& error,
                                                    std::chrono::system_clock::time_point now);

// Writes one state event. A 429 answer is waited out (the named wait clamped to 0.5..15 s, 2 s when none is
// named) and sent again, at most 12 times and never past 180 s from the first send; any other failure, or
// the last 429, comes back labelled "<type> в <room id>" with the failure as its cause.
rt::Task<Result<void>> put_state_retrying(matrix::Client& client, rt::Clock& clock, std::string room_id,
                                          std::string type, std::string state_key, nlohmann::json content);

}  // namespace brelk::rooms
