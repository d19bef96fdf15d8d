#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/records/record.h"

namespace brelk::records {

// State of the connection to the home server, as the page reads it from the snapshot key `conn`.
struct SyncStatus {
  std::string state = "online";  // online, slow, offline, server_down, connecting
  std::uint64_t retry_in_ms = 0;
  std::uint32_t attempt = 0;
  std::string detail{};  // technical text of the last failure
  bool soft_logout = false;
  bool operator==(const SyncStatus&) const = default;

  static constexpr std::string_view record_name = "SyncStatus";
  static constexpr auto fields() {
    return std::tuple{required("state", &SyncStatus::state), required("retryInMs", &SyncStatus::retry_in_ms),
                      required("attempt", &SyncStatus::attempt), required("detail", &SyncStatus::detail),
                      required("softLogout", &SyncStatus::soft_logout)};
  }
};

// State of the media connection of the current call (`net` of the snapshot's voice object).
struct VoiceConnState {
  bool reconnecting = false;
  std::string quality{};  // excellent, good, poor, lost
  std::optional<std::string> fallback_from{};
  std::string sfu{};
  bool operator==(const VoiceConnState&) const = default;

  static constexpr std::string_view record_name = "VoiceConnState";
  static constexpr auto fields() {
    return std::tuple{required("reconnecting", &VoiceConnState::reconnecting),
                      required("quality", &VoiceConnState::quality),
                      optional("fallbackFrom", &VoiceConnState::fallback_from),
                      required("sfu", &VoiceConnState::sfu)};
  }
};

// The core preferences of notifications and of the application. Written straight to text (command
// answer, `brelk://prefs`, pretty in notify.json); read back from notify.json, where any key may be left
// out.
struct NotifyPrefs {
  bool desktop = true;
  bool preview = true;
  bool mentions_only = false;
  bool dnd = false;
  bool receipts = true;
  bool close_to_tray = true;
  std::string lang = "en";
  bool operator==(const NotifyPrefs&) const = default;

  static constexpr std::string_view record_name = "NotifyPrefs";
  static constexpr auto fields() {
    return std::tuple{defaulted("desktop", &NotifyPrefs::desktop),
                      defaulted("preview", &NotifyPrefs::preview),
                      defaulted("mentionsOnly", &NotifyPrefs::mentions_only),
                      defaulted("dnd", &NotifyPrefs::dnd),
                      defaulted("receipts", &NotifyPrefs::receipts),
                      defaulted("closeToTray", &NotifyPrefs::close_to_tray),
                      defaulted("lang", &NotifyPrefs::lang)};
  }
};

// The default preferences; the language is "ru" when LANG starts with "ru", else "en".
NotifyPrefs default_core_prefs();

nlohmann::json serialize_sync_status(const SyncStatus& status);
nlohmann::json serialize_voice_conn_state(const VoiceConnState& state);

// Puts the connection records into a snapshot: `conn` always (the default status before the first sync),
// `net` only inside a `voice` key that holds an object.
void annotate_connection(nlohmann::json& snapshot, const std::optional<SyncStatus>& sync,
                         const std::optional<VoiceConnState>& voice_net);

}  // namespace brelk::records
