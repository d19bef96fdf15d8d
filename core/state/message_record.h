#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/records/attachment.h"

namespace brelk::state {

// Whether a message's content could be read: yes, not yet (a retry may still decrypt it), or never.
enum class Decryption { clear, waiting, failed };

// A cached message of a room as the view shows it.
struct MessageRecord {
  std::string id{};
  std::string author{};
  std::string text{};
  std::uint64_t ts = 0;
  std::optional<records::FileMeta> file{};
  std::optional<std::string> reply_to{};
  std::optional<std::string> thread{};
  std::optional<std::string> fwd{};          // the sender the message was forwarded from
  std::optional<nlohmann::json> poll{};      // the poll as the event carried it
  std::optional<std::uint64_t> edited_ts{};  // the time of the edit shown, once there is one
  Decryption decryption = Decryption::clear;
  bool deleted = false;
  bool ping = false;  // the user is named in the message's mentions
  bool operator==(const MessageRecord&) const = default;
};

// The one rule for an edit of a shown message: deleted messages and newer edits win. Answers whether
// what the UI shows changed.
bool apply_message_edit(MessageRecord& message, std::uint64_t edit_ts, const std::string& text);

// A redaction: the text and the file go, the message stays as deleted.
void redact_message(MessageRecord& message);

}  // namespace brelk::state
