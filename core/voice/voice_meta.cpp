/*
 * Cleans a voice channel's limit and status and writes them as state events of its room. Both
 * setters go through put_voice_meta_state, which turns a transport error or a refusing HTTP status
 * into one labelled error. The status setter also reads that error's text to decide whether to
 * change the room's power levels and write again.
 */
#include "core/voice/voice_meta.h"

#include <algorithm>
#include <vector>

#include "platform/matrix/client.h"
#include "platform/matrix/error.h"

namespace brelk::voice {

namespace {

// Counts Unicode scalars, not bytes: 120 Cyrillic letters fit and take 240 bytes.
constexpr std::size_t kStatusChars = 120;
// A larger limit is lowered and not refused, so 150 is written as 99; 0 goes through as 0.
constexpr std::uint32_t kMaxLimit = 99;

// One UTF-8 scalar at `at`: its value and length; an invalid byte counts as itself, one byte long.
std::pair<char32_t, std::size_t> scalar_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
  // A sequence cut off by the end of the text is taken as a single byte, so the loop below never
  // reads past the end.
  if (length == 1 || at + length > text.size()) {
    return {lead, 1};
  }
  // The mask drops the length bits of the lead byte. For E2 80 89 it leaves 2, and two rounds of
  // six bits give 0x80 and then 0x2009, a white space.
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return {value, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string clean_status_text(std::string_view text) {
  std::string out;
  std::size_t chars = 0;
  bool pending_space = false;
  for (std::size_t at = 0; at < text.size() && chars < kStatusChars;) {
    const auto [value, length] = scalar_at(text, at);
    if (is_white_space(value)) {
      // A space is only remembered here and written before the next word, so a run of white space
      // becomes one space and leading or trailing white space leaves none.
      pending_space = !out.empty();
    } else {
      if (pending_space) {
        out.push_back(' ');
        ++chars;
        pending_space = false;
        // The space itself can be the 120th character; the word after it is then dropped and the
        // loop below removes the space, which leaves 119.
        if (chars == kStatusChars) {
          break;
        }
      }
      out.append(text.substr(at, length));
      ++chars;
    }
    at += length;
  }
  while (!out.empty() && out.back() == ' ') {
    out.pop_back();
  }
  return out;
}

// The label is added to both kinds of failure. The Matrix error code has to stay in the error's
// text, because set_voice_status searches for it there.
rt::Task<Result<void>> put_voice_meta_state(std::shared_ptr<matrix::Client> client, std::string room_id,
                                            std::string type, nlohmann::json content) {
  const std::string label = type + " в " + room_id;
  auto sent = co_await client->send_state(room_id, type, "", std::move(content), false);
  if (!sent) {
    co_return fail(std::move(sent.error()).context(label));
  }
  if (sent->status < 200 || sent->status > 299) {
    co_return fail(matrix::parse_matrix_error(*sent).to_error().context(label));
  }
  co_return Result<void>();
}

rt::Task<Result<void>> set_voice_limit(std::shared_ptr<matrix::Client> client, std::string room_id,
                                       std::uint32_t limit) {
  nlohmann::json content = {{"limit", std::min(limit, kMaxLimit)}};
  std::string type(kVoiceLimitType);
  co_return co_await put_voice_meta_state(std::move(client), std::move(room_id), std::move(type),
                                          std::move(content));
}

rt::Task<Result<void>> set_voice_status(std::shared_ptr<matrix::Client> client, std::string room_id,
                                        std::string status) {
  const nlohmann::json content = {{"status", clean_status_text(status)}};
  const std::string type(kVoiceStatusType);
  // Client, room id, type and content are copied here and not moved, since the repeated write at
  // the end needs them again.
  auto written = co_await put_voice_meta_state(client, room_id, type, content);
  // Success and failures other than a refusal for lack of rights end here; changing the power
  // levels would not help them.
  if (written || written.error().chain_text().find("M_FORBIDDEN") == std::string::npos) {
    co_return written;
  }
  // The levels as the server holds them now, so no other moderator's change is written back over.
  const std::string levels_type = "m.room.power_levels";
  auto levels = co_await client->get_state(room_id, levels_type, "");
  if (!levels) {
    co_return fail(Error("status is for moderators in this channel").caused_by(std::move(levels.error())));
  }
  if (!*levels) {
    co_return fail("no such room");
  }
  nlohmann::json changed = levels->value();
  if (!changed.is_object()) {
    changed = nlohmann::json::object();
  }
  // An absent or malformed "events" is replaced by an empty object, so the assignment below has an
  // object to write into.
  if (!changed.contains("events") || !changed["events"].is_object()) {
    changed["events"] = nlohmann::json::object();
  }
  // Only this event type is lowered to 0, the level Matrix gives members by default; the other
  // levels go back as they were read.
  changed["events"][std::string(kVoiceStatusType)] = 0;
  // This write needs rights of its own. A member without them gets the message about moderators,
  // with the server's refusal kept as its cause.
  auto repaired = co_await put_voice_meta_state(client, room_id, levels_type, std::move(changed));
  if (!repaired) {
    co_return fail(Error("status is for moderators in this channel").caused_by(std::move(repaired.error())));
  }
  // The second result is returned as it is, so the levels are changed at most once per call.
  co_return co_await put_voice_meta_state(client, room_id, type, content);
}

}  // namespace brelk::voice
