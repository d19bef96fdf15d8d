#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/records/connection.h"
#include "base/records/notify_rules.h"
#include "base/records/settings_args.h"
#include "base/runtime/async_mutex.h"
#include "base/runtime/channel.h"
#include "base/runtime/task.h"
#include "core/snapshot/call_facts.h"
#include "core/state/call_stats.h"
#include "core/state/client_event.h"
#include "core/state/message_record.h"
#include "core/state/notify_rule_table.h"
#include "core/state/outbox_file.h"
#include "core/state/outbox_item.h"
#include "core/state/room_parents.h"
#include "core/state/session_tasks.h"
#include "core/state/thumbnails.h"
#include "core/state/tray_look.h"
#include "core/state/unread_table.h"
#include "core/state/user_profile.h"
#include "core/state/written_map.h"

namespace brelk::matrix {
class Client;
}
namespace brelk::snapshot {
class AccountSource;
}

namespace brelk::state {

struct AppState;

// The tray as the state sees it: redrawn from the state after a change. The shell provides it.
class TrayView {
 public:
  virtual ~TrayView() = default;
  // Draws the look: icon, tooltip and menu. Called with the state lock held; must not wait.
  virtual void draw(const TrayLook& look) { (void)look; }
};

// The mark on the main window's taskbar button while messages mention the user.
class TaskbarBadge {
 public:
  virtual ~TaskbarBadge() = default;
  // Called with the state lock held; must not wait.
  virtual void show(bool mentioned) = 0;
};

// The voice session while the user is in a voice room; owned by the voice code.
class VoiceSessionHandle {
 public:
  virtual ~VoiceSessionHandle() = default;
  // Mutes or unmutes the microphone in the call; does not wait (called with the state lock held).
  virtual void set_muted(bool muted) { (void)muted; }
  // Ends the user's presence in the voice room: call membership, shares, camera, media room,
  // microphone and the leave sound. Called without the state lock.
  virtual rt::Task<void> leave() { co_return; }
  // Stops the user's screen shares with their tone; answers how many it stopped. Called without the
  // state lock.
  virtual rt::Task<std::size_t> stop_screen_shares() { co_return 0; }
  // What the snapshot shows of the call, read under the session's own short locks.
  virtual snapshot::CallFacts call_facts() const { return {}; }
  // The call's statistics now; the empty record when it has no media connection to measure.
  virtual rt::Task<CallStats> collect_call_diagnostics() { co_return CallStats{}; }
  // Tells everyone in the call to play a soundboard sound (`payload`: the packet's JSON text); a
  // packet that cannot be sent is dropped. Does not wait.
  virtual void send_sound(const std::string& payload) { (void)payload; }
  // The source ids of the user's own shares of windows (or of screens), under the same locks.
  virtual std::vector<std::uint64_t> live_source_ids(bool window) const {
    (void)window;
    return {};
  }
};

// The settings the front-end pushes that the notification and voice code read.
struct UiPrefs {
  std::uint32_t alone_leave_min = 10;
  records::InvitePolicy invites = records::InvitePolicy::everyone;
  bool desktop = true;
  bool mentions_only = false;
  bool dnd = false;
  bool voice_sounds = true;
  bool preview = true;
};

// A text with a short blocking lock of its own, so a holder of a shared reference can replace it.
class LockedText {
 public:
  LockedText() = default;
  LockedText(LockedText&& other) noexcept : text_(other.take()) {}
  LockedText& operator=(LockedText&& other) noexcept {
    set(other.take());
    return *this;
  }

  std::string get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  // Stores the text unless it is already held; answers whether it changed.
  bool replace_if_changed(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (text_ == text) {
      return false;
    }
    text_ = text;
    return true;
  }

 private:
  std::string take() {
    std::lock_guard lock(mutex_);
    return std::exchange(text_, {});
  }

  mutable std::mutex mutex_;
  std::string text_;
};

// A user's playback volume for the call, as `brelk_user_volume` stores it.
struct UserVolume {
  std::uint32_t volume = 100;  // percent, 0..200
  bool muted = false;          // muted for this user only
};

// The last accepted sample of a cumulative counter.
struct RateSample {
  std::chrono::steady_clock::time_point at{};
  std::uint64_t count = 0;
  std::uint32_t rate = 0;
};

// The session's sync supervisor: its task, its wake-up signal (cuts a back-off wait short), the time of
// its last good sync and whether it asks the server for offline presence.
struct SyncTask {
  rt::TaskHandle task;
  std::function<void()> wake;
  std::shared_ptr<std::atomic<std::uint64_t>> last_sync_ms = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::atomic<bool>> invisible = std::make_shared<std::atomic<bool>>(false);
};

// A reaction seen in a room.
struct RoomReaction {
  std::string event_id;
  std::string target_id;
  std::string key;
  std::string sender;
  bool operator==(const RoomReaction&) const = default;
};

// A call participant's media key: its index and the 32 key bytes.
struct MediaKey {
  std::int32_t index = 0;
  std::array<std::uint8_t, 32> key{};
};

// A gap fill scheduled for a room: the message ids known before the gap, and its generation.
struct GapFill {
  std::set<std::string> known;
  std::uint64_t generation = 0;
};

// Everything that lives longer than one command, behind one asynchronous mutex (`Brelk`).
struct AppState {
  // Interface and preferences.
  std::shared_ptr<TrayView> tray;
  LockedText tray_signature;
  records::NotifyPrefs prefs = records::default_core_prefs();
  UiPrefs ui_prefs;
  std::optional<std::string> open_room;
  bool window_focused = false;
  std::optional<std::string> pending_open_room;
  // Kept across sign-out like the tray: how the state reaches the main window.
  std::shared_ptr<TaskbarBadge> badge;

  // Session and connection.
  std::shared_ptr<matrix::Client> client;
  // The signed-in account's local store as the snapshot reads it; set and cleared together with `client`.
  std::shared_ptr<snapshot::AccountSource> account;
  // Avatar thumbnails as data URLs by mxc URI, and the URIs whose fetch has been started.
  Thumbnails mxc_thumbnails;
  std::set<std::string> mxc_thumbnails_pending;
  // The avatar this program uploaded last: its whole picture is in `mxc_thumbnails` until the next upload.
  std::string own_avatar_upload;
  std::optional<SyncTask> sync_task;
  std::optional<records::SyncStatus> sync_status;
  std::uint64_t session_started_ms = 0;
  // Stamps every snapshot built in this process, so the page can drop a record that reaches it after a
  // newer one (an update and a command's answer travel apart). Never reset.
  std::uint64_t snapshot_revision = 0;
  std::vector<std::pair<std::string, std::string>> new_devices;  // (device id, display name)
  // Every task of the session; ended with it.
  std::shared_ptr<SessionTasks> session_tasks;
  // The session's client event sender, kept while the session runs.
  std::optional<rt::UnboundedSender<ClientEvent>> client_events;
  std::string own_status;  // the status the user chose; empty when none

  // Messages and unread state.
  std::vector<OutboxItem> outbox;
  std::shared_ptr<OutboxFiles> outbox_files = std::make_shared<OutboxFiles>();  // holds the outbox signature
  UnreadTable unread;
  std::map<std::string, std::uint64_t> read_up_to;
  std::map<std::string, std::map<std::string, std::uint64_t>> read_by;
  std::optional<std::string> keep_unread;
  std::map<std::string, std::string> marked_unread;
  std::map<std::string, std::optional<std::string>> history_tokens;
  std::map<std::string, std::uint64_t> history_epochs;
  std::map<std::string, std::map<std::pair<std::string, std::string>, std::pair<std::uint64_t, std::string>>>
      pending_edits;
  WrittenMap<UserProfile> profiles;  // the user cache: writes counted, for what the snapshot keeps of it
  // Cached messages per room, in time order; writes counted, for the message lists the snapshot keeps.
  WrittenMap<std::vector<MessageRecord>> messages;
  std::map<std::string, std::vector<std::string>> typing;  // room id -> user ids typing
  std::map<std::string, std::vector<RoomReaction>> room_reactions;
  // (room, target, key) of the user's reaction toggles waiting for the server, so a second click sends
  // nothing.
  std::set<std::tuple<std::string, std::string, std::string>> reactions_in_flight;
  std::map<std::string, std::string> presence;      // user id -> app status
  std::map<std::string, double> favourite_order;    // room id -> order
  std::map<std::string, std::uint64_t> cleared_at;  // room id -> history hidden up to, ms
  std::map<std::string, GapFill> pending_gap_fills;
  std::uint64_t gap_generation = 0;

  // Notification rules.
  NotifyRuleTable notify_rules;
  RoomParents room_parents;  // channel id -> its list's server id
  std::set<std::string> direct_rooms;
  // Other users whose master key this account's user-signing key vouches for.
  std::set<std::string> verified_users;

  // Voice.
  std::shared_ptr<VoiceSessionHandle> voice;
  std::uint64_t join_gen = 0;
  std::optional<std::string> voice_room;
  std::optional<std::string> voice_pending;
  records::VoiceConnState voice_conn;
  std::map<std::string, std::string> media_key_owners;  // participant identity -> user id
  std::map<std::string, MediaKey> media_keys;           // participant identity -> key
  std::optional<std::chrono::steady_clock::time_point> alone_since;
  bool mic_muted = false;
  bool deafened = false;
  std::uint32_t share_count = 0;
  std::uint32_t voice_ping = 0;
  float voice_loss = 0.0F;
  // The last statistics of a call, and the session they were collected from: figures of an earlier call
  // are never shown for the current one.
  CallStats call_stats;
  std::weak_ptr<VoiceSessionHandle> call_stats_of;
  std::map<std::string, std::string> participant_user_ids;  // media-room identity -> user id
  std::map<std::string, UserVolume> user_volumes;
  std::map<std::string, RateSample> rates;
};

using Brelk = std::shared_ptr<rt::AsyncMutex<AppState>>;

// A record with every member at its initial value.
std::unique_ptr<AppState> new_app_state();
Brelk make_brelk();

// Wall-clock milliseconds since the Unix epoch; 0 before 1970.
std::uint64_t now_ms(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The signed-in client, or "not logged in".
rt::Task<Result<std::shared_ptr<matrix::Client>>> logged_in_client(Brelk brelk);

// Resets the session part of the record (lock held): aborts the sync task and returns outbox, connection,
// unread and view members to their initial values; the tray and the preferences stay. Ends by updating
// the taskbar badge and redrawing the tray.
void reset_session_state(AppState& state);

// Writes the signed-in account's outbox file when it changed (lock held).
void save_outbox(AppState& state);

// The sign-out rule (lock held): takes the client and the voice session out, replaces the record by a
// fresh one keeping only the tray, the preferences and the taskbar badge, with the join generation one
// higher.
struct SignedOut {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<VoiceSessionHandle> voice;
};
SignedOut sign_out_state(AppState& state);

}  // namespace brelk::state
