/*
 * Turns a poll draft into a room message and sends it. The draft is cut to its limits first and
 * checked afterwards, so the check judges the text that would really go out, and the room is
 * looked up only once the poll has passed. The command form puts the session check and the room id
 * parse in front, turns a send error into the page's text and pushes an update after a success. An
 * answer's position in the list decides its marker.
 */
#include "core/chat/polls.h"

#include <array>

#include "base/error/coded.h"
#include "base/text/text.h"
#include "core/chat/signed_in.h"
#include "platform/matrix/encryption.h"

namespace brelk::chat {
namespace {

const std::array<std::string, kPollAnswers> kMarkers = {
    "1\uFE0F\u20E3", "2\uFE0F\u20E3", "3\uFE0F\u20E3", "4\uFE0F\u20E3", "5\uFE0F\u20E3",
    "6\uFE0F\u20E3", "7\uFE0F\u20E3", "8\uFE0F\u20E3", "9\uFE0F\u20E3", "\U0001F51F"};

}  // namespace

const std::string& poll_marker(std::size_t index) {
  // at() throws std::out_of_range from index 10 on, so a label offset plus an answer's position
  // has to stay below kPollAnswers.
  return kMarkers.at(index);
}

std::vector<std::string> poll_answer_texts(const nlohmann::json& answers, std::size_t limit) {
  std::vector<std::string> texts;
  if (!answers.is_array()) {
    return texts;
  }
  for (const auto& answer : answers) {
    if (texts.size() == limit) {
      break;
    }
    // A value that is no string still takes a place, so the answers after it keep their markers:
    // [1, "short"] gives "" and "short", and "short" stays number 2.
    texts.emplace_back(answer.is_string()
                           ? text::first_scalars(answer.get_ref<const std::string&>(), kPollAnswerChars)
                           : std::string_view{});
  }
  return texts;
}

std::vector<std::string> poll_answer_lines(const std::vector<std::string>& answers, std::size_t first_label) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    lines.push_back(poll_marker(first_label + i) + " " + answers[i]);
  }
  return lines;
}

Poll cut_poll(const records::PollDraft& draft) {
  Poll normal;
  normal.question = text::first_scalars(draft.question, kPollQuestionChars);
  for (const std::string& answer : draft.answers) {
    if (normal.answers.size() == kPollAnswers) {
      break;
    }
    normal.answers.emplace_back(text::first_scalars(answer, kPollAnswerChars));
  }
  normal.multi = draft.multi;
  return normal;
}

Poll normalise_poll(const nlohmann::json& poll) {
  return cut_poll(records::read_poll_draft(poll));
}

Result<void> check_poll(const Poll& poll) {
  // Blankness is judged on the question as cut, while answers are merely counted: two empty
  // answers pass, one long answer does not.
  if (text::trim_white_space(poll.question).empty() || poll.answers.size() < 2) {
    return fail("bad poll");
  }
  return {};
}

nlohmann::json poll_content(const Poll& poll) {
  std::string body = "\U0001F4CA " + poll.question;
  for (const std::string& line : poll_answer_lines(poll.answers, 0)) {
    body += "\n" + line;
  }
  // The question and answers travel twice, as readable text in the body and as data in the poll
  // block. The empty m.mentions object declares that nobody is mentioned, so Matrix push rules do
  // not search the body for names.
  return {{"msgtype", "m.text"},
          {"body", std::move(body)},
          {"org.zorv.poll", {{"q", poll.question}, {"a", poll.answers}, {"multi", poll.multi}}},
          {"m.mentions", nlohmann::json::object()}};
}

rt::Task<Result<void>> send_poll(std::shared_ptr<matrix::Client> client, std::shared_ptr<RoomDirectory> rooms,
                                 std::string room, records::PollDraft poll) {
  const Poll normal = cut_poll(poll);
  if (auto checked = check_poll(normal); !checked) {
    co_return fail(checked.error());
  }
  if (auto known = known_room(rooms, room); !known) {
    co_return fail(known.error());
  }
  auto sent =
      co_await matrix::send_room_event(client, std::move(room), "m.room.message", poll_content(normal));
  if (!sent) {
    co_return fail(std::move(sent.error()).context("send poll"));
  }
  co_return Result<void>();
}

rt::Task<Result<void>> send_poll_command(EnvPtr env, std::string room, nlohmann::json poll) {
  co_return co_await send_poll_command(std::move(env), std::move(room), records::read_poll_draft(poll));
}

rt::Task<Result<void>> send_poll_command(EnvPtr env, std::string room, records::PollDraft poll) {
  auto session = co_await signed_in(env);
  if (!session) {
    co_return fail(session.error());
  }
  if (auto parsed = parsed_room_id(room); !parsed) {
    co_return fail(parsed.error());
  }
  auto sent = co_await send_poll(session->client, session->rooms, std::move(room), std::move(poll));
  if (!sent) {
    co_return fail(ui_error_text(sent.error()));
  }
  co_await push_update(session->env);
  co_return Result<void>();
}

}  // namespace brelk::chat
