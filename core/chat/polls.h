#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/records/poll_draft.h"
#include "core/chat/env.h"

namespace brelk::chat {

inline constexpr std::size_t kPollQuestionChars = 300;
inline constexpr std::size_t kPollAnswerChars = 100;
inline constexpr std::size_t kPollAnswers = 10;

// A poll as it is sent: the question and answers cut to their limits (Unicode scalar values).
struct Poll {
  std::string question{};
  std::vector<std::string> answers{};
  bool multi = false;
  bool operator==(const Poll&) const = default;
};

// The first `limit` values; a string becomes its first 100 characters, anything else the empty text.
std::vector<std::string> poll_answer_texts(const nlohmann::json& answers, std::size_t limit);
// "<marker> <answer>" per answer, the markers counted from `first_label`.
std::vector<std::string> poll_answer_lines(const std::vector<std::string>& answers, std::size_t first_label);
// The n-th answer's marker (0-based): the keycaps 1 to 9, then 🔟.
const std::string& poll_marker(std::size_t index);

// The page's poll cut to its limits.
Poll cut_poll(const records::PollDraft& draft);
// The same for a "poll" value not yet read ("q", "a", "multi"; anything but an object gives an empty one).
Poll normalise_poll(const nlohmann::json& poll);
// "bad poll" for a blank question or fewer than two answers.
Result<void> check_poll(const Poll& poll);
// The m.room.message content: the fallback body, the poll block and no mentions.
nlohmann::json poll_content(const Poll& poll);

// Normalises and checks the poll before the room is looked up ("unknown room <id>"), then sends it
// (context "send poll").
rt::Task<Result<void>> send_poll(std::shared_ptr<matrix::Client> client, std::shared_ptr<RoomDirectory> rooms,
                                 std::string room, records::PollDraft poll);

// `brelk_send_poll`: sends the poll, then publishes.
rt::Task<Result<void>> send_poll_command(EnvPtr env, std::string room, records::PollDraft poll);
// The same for a "poll" value not yet read.
rt::Task<Result<void>> send_poll_command(EnvPtr env, std::string room, nlohmann::json poll);

}  // namespace brelk::chat
