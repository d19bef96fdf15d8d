#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/runtime/clock.h"
#include "base/runtime/notify.h"
#include "core/voice/media_key_event.h"

namespace brelk::voice {

// This member's key as the announcements send it.
struct OwnMediaKey {
  std::shared_ptr<MediaKeySender> sender;
  std::string room_id;
  std::string device_id;
  std::vector<std::uint8_t> key;
  rt::Clock& clock;
};

// Up to three attempts, 2, 4 and 8 s apart; ends after the first success.
rt::Task<void> send_initial_media_key(OwnMediaKey own);

// On each raise of `signal`: three sends, after waits of 0, 3 and 7 s. Raises during a burst collapse
// into one further burst.
rt::Task<void> run_media_key_resend(OwnMediaKey own, rt::Notify signal);

// Key requests from other members, limited per sender: one member asking again and again would have
// every member post its key into the room every few seconds for the whole call.
class KeyRequestLimit {
 public:
  static constexpr std::chrono::seconds kPerSender{10};
  // Whether a request from `identity` at `now` may raise the re-send.
  bool allow(const std::string& identity, rt::Clock::TimePoint now);

 private:
  std::map<std::string, rt::Clock::TimePoint> last_;
};

}  // namespace brelk::voice
