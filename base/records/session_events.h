#pragma once

// The events of the signed-in session and of the main window: the end of a session, verifications, the
// core preferences, rooms to open, upload progress and the test-lab's ready mark.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/records/account.h"
#include "base/records/connection.h"
#include "base/records/page_event.h"
#include "base/records/record.h"

namespace brelk::records {

// `soft` when the homeserver ended the session but kept the device (a sign-in brings it back).
struct SessionEnded {
  bool soft = false;

  static constexpr std::string_view record_name = "SessionEnded";
  static constexpr auto fields() { return std::tuple{required("soft", &SessionEnded::soft)}; }
  bool operator==(const SessionEnded&) const = default;
};

struct SessionEndedEvent {
  static constexpr std::string_view name = "brelk://session-ended";
  using payload = SessionEnded;
};

struct VerifyEvent {
  static constexpr std::string_view name = "brelk://verify";
  using payload = VerificationFlow;
};

struct PrefsEvent {
  static constexpr std::string_view name = "brelk://prefs";
  using payload = NotifyPrefs;
};

// The room id of a clicked desktop notification.
struct OpenRoomEvent {
  static constexpr std::string_view name = "brelk://open-room";
  using payload = std::string;
};

// Bytes of one outbox item's upload sent so far.
struct UploadProgress {
  std::string id{};
  std::uint64_t sent = 0;
  std::uint64_t total = 0;

  static constexpr std::string_view record_name = "UploadProgress";
  static constexpr auto fields() {
    return std::tuple{required("id", &UploadProgress::id), required("sent", &UploadProgress::sent),
                      required("total", &UploadProgress::total)};
  }
  bool operator==(const UploadProgress&) const = default;
};

struct ProgressEvent {
  static constexpr std::string_view name = "brelk://progress";
  using payload = UploadProgress;
};

// The test-lab automation is done: the page reloads its snapshot.
struct ReadyEvent {
  static constexpr std::string_view name = "brelk://ready";
  using payload = void;
};

}  // namespace brelk::records
