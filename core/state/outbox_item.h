#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/attachment.h"

namespace brelk::state {

enum class OutboxStatus { queued, sending, failed };

std::string_view status_word(OutboxStatus status);
// "queued", "sending" or "failed"; anything else is nullopt.
std::optional<OutboxStatus> status_from_word(std::string_view word);

// An attached file: its description and its whole content, shared (not copied) with the delivery.
struct OutboxFile {
  records::FileMeta meta;
  std::shared_ptr<const std::vector<std::uint8_t>> content;
};

// One message the user sent that the server has not accepted yet.
struct OutboxItem {
  std::string id;  // local id; also the Matrix transaction id of the sent event
  std::string room;
  std::string text;
  std::string error;  // last delivery failure, empty when none
  std::vector<std::string> mentions;
  std::optional<OutboxFile> file;
  std::optional<std::string> reply_to;
  std::optional<std::string> thread;
  OutboxStatus status = OutboxStatus::sending;
  std::uint64_t ts = 0;  // creation, ms since the epoch
  std::uint64_t sent = 0;
  std::uint64_t total = 0;
  std::uint32_t attempts = 0;
};

// "brelk" + time in ms as lower-case hex (no leading zeros; "0" before 1970) + 16 hex digits of random.
std::string new_local_id(std::int64_t now_ms, std::uint64_t random);
std::string new_local_id();
// The id has the form new_local_id makes.
bool is_local_id(std::string_view id);

}  // namespace brelk::state
