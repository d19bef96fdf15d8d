/*
 * Reads and writes room state on the homeserver, refusing a malformed room id before a request is
 * made. Reads pass the server's answer on, or reduce the full state to a list of linked children.
 * Writes loop over send, classify, wait: a 429 is turned into a wait by walking the error's causes
 * and clamping what they name, and other failures end the loop.
 */
#include "core/rooms/server_state.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/records/room_id.h"
#include "base/text/json_read.h"
#include "platform/matrix/error.h"

namespace brelk::rooms {

namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr std::string_view kLogTarget = "brelk_core::rooms";

// Visits the forms a retry hint can take. Durations are cut to whole milliseconds, and negative
// ones become 0 so that the unsigned cast cannot wrap.
struct WaitInMs {
  std::chrono::system_clock::time_point now;
  std::optional<std::uint64_t> operator()(std::monostate) const { return std::nullopt; }
  std::optional<std::uint64_t> operator()(std::chrono::nanoseconds wait) const {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, duration_cast<milliseconds>(wait).count()));
  }
  std::optional<std::uint64_t> operator()(std::chrono::system_clock::time_point until) const {
    return until <= now ? 0 : static_cast<std::uint64_t>(duration_cast<milliseconds>(until - now).count());
  }
};

// No hint and a hint of 0 differ: the first gives 2000 ms, the second is raised to 500 ms.
milliseconds clamped_wait(std::optional<std::uint64_t> named) {
  if (!named) {
    return kUnnamedRetryWait;
  }
  const auto longest = static_cast<std::uint64_t>(kLongestRetryWait.count());
  // The upper limit is applied while the value is still unsigned; a huge count converted first
  // could turn negative and come out as the shortest wait.
  return std::max(kShortestRetryWait, milliseconds(std::min(*named, longest)));
}

}  // namespace

Result<void> check_room_id(const std::string& room_id) {
  auto parsed = records::RoomId::parse(room_id);
  if (!parsed) {
    return fail(parsed.error());
  }
  return {};
}

rt::Task<Result<std::optional<json>>> fetch_state_json(matrix::Client& client, std::string room_id,
                                                       std::string type, std::string state_key) {
  if (auto valid = check_room_id(room_id); !valid) {
    co_return fail(valid.error());
  }
  co_return co_await client.get_state(std::move(room_id), std::move(type), std::move(state_key));
}

json content_of_answer(const json& answer) {
  // Both keys are required, so bare content that has a `content` field of its own but no `type` is
  // returned whole.
  if (answer.is_object() && answer.contains("content") && answer.contains("type")) {
    return answer["content"];
  }
  return answer;
}

rt::Task<Result<std::vector<std::string>>> fetch_space_children(matrix::Client& client,
                                                                std::string space_id) {
  if (auto valid = check_room_id(space_id); !valid) {
    co_return fail(valid.error().context("server state"));
  }
  auto state = co_await client.get_all_state(std::move(space_id));
  if (!state) {
    co_return fail(state.error().context("server state"));
  }
  std::vector<std::string> children;
  // An answer that is not an array counts as a space without children, not as a failure.
  if (!state->is_array()) {
    co_return children;
  }
  for (const json& event : *state) {
    auto key = json_read::string_at(event, "state_key");
    if (json_read::string_at(event, "type") == "m.space.child" && key &&
        !json_read::array_at(event, "content", "via").empty()) {
      children.push_back(std::move(*key));
    }
  }
  co_return children;
}

std::optional<std::uint64_t> retry_after_from_error(const Error& error,
                                                    std::chrono::system_clock::time_point now) {
  // Goes from the outermost error inwards, so the first hint met wins and context added on top
  // does not hide one below.
  for (const Error* link = &error; link != nullptr; link = link->cause()) {
    if (link->retry_after()) {
      return std::visit(WaitInMs{now}, *link->retry_after());
    }
  }
  return std::nullopt;
}

// The client and clock are held by reference across suspensions and must outlive the task; the
// strings and content are its own copies, kept whole because each retry sends them again.
rt::Task<Result<void>> put_state_retrying(matrix::Client& client, rt::Clock& clock, std::string room_id,
                                          std::string type, std::string state_key, json content) {
  const std::string label = type + " в " + room_id;
  if (auto valid = check_room_id(room_id); !valid) {
    co_return fail(valid.error().context(label));
  }
  try {
    (void)content.dump();
  } catch (const json::exception& unwritable) {
    co_return fail(unwritable.what());
  }
  const rt::Clock::TimePoint bound = clock.now() + kStateWriteBound;
  for (int retries = 0;; ++retries) {
    auto sent = co_await client.send_state(room_id, type, state_key, content, false);
    Error failure("");
    if (!sent) {
      failure = sent.error();
    } else if (sent->status >= 200 && sent->status < 300) {
      co_return Result<void>();
    } else {
      failure = matrix::parse_matrix_error(*sent).to_error();
    }
    // Points into `failure`, so it is read before that error is moved out. A failure with no
    // server answer, such as a lost connection, gives null and is not retried.
    const auto* answer = std::get_if<ServerAnswer>(failure.kind());
    // `retries` is 0 at the first send, so 12 retries allow 13 sends and 12 waits.
    if (retries >= kStateWriteRetries || answer == nullptr || answer->status != 429) {
      co_return fail(std::move(failure).context(label));
    }
    const milliseconds wait = clamped_wait(retry_after_from_error(failure, clock.system_now()));
    // Checked before sleeping, so a wait that would end past the bound is not begun. One ending
    // exactly on it is allowed: twelve waits of 15 s make 180 s.
    if (clock.now() + wait > bound) {
      co_return fail(std::move(failure).context(label));
    }
    LOG_INFO("{}: 429, повтор через {} мс", type, wait.count());
    co_await clock.sleep_for(wait);
  }
}

}  // namespace brelk::rooms
