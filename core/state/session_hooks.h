#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/records/settings_args.h"
#include "base/runtime/channel.h"
#include "base/runtime/executor.h"
#include "core/state/app_state.h"
#include "core/state/client_event.h"
#include "platform/shell/app_handle.h"

namespace brelk::state {

using ClientEventSender = rt::UnboundedSender<ClientEvent>;

// The message side of the client events: new messages into the cache with unread counts and
// notifications, desktop notifications and outbox delivery. Calls marked "lock held"
// run on the client event pump with the state lock held and must not wait.
class MessageHooks {
 public:
  virtual ~MessageHooks() = default;

  // A new message (lock held): cache, unread counters, badge, notification; true when the UI must
  // refresh. `me` is the signed-in user id, empty when none.
  virtual bool notify_new_message(AppState& state, const std::string& me, const MessageEvent& message) = 0;
  // The user was added to a room (lock held).
  virtual void notify_added_to_room(AppState& state, const std::string& room) = 0;

  virtual void show_desktop_notification(const std::string& title, const std::string& body,
                                         const std::optional<std::string>& room) = 0;
  // The main window exists, is visible and is not minimized.
  virtual bool main_window_shown() = 0;

  // Starts delivery of the outbox items with these ids, which are "sending" now, one after another
  // (lock held: the delivery runs as a task of its own). Called when the connection comes back and when
  // a session starts with items taken back from the outbox file.
  virtual void deliver_outbox(const Brelk& brelk, std::vector<std::string> ids) = 0;
};

// The running window shell as the session reaches it. Calls marked "lock held" run with the state
// lock held and must not wait.
class ShellOutlet {
 public:
  virtual ~ShellOutlet() = default;
  // To every window; dropped while the shell does not run.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  virtual bool main_window_exists() = 0;
  // Visible and not minimized (hidden to the tray counts as not shown).
  virtual bool main_window_shown() = 0;
  // Brings the main window to the front from any thread, building it again when it was closed.
  virtual void focus_main_window() = 0;
  // A desktop notification; its extra data comes back on a click.
  virtual void show_notification(const shell::Notification& notification) = 0;
  // The taskbar mark and the tray, redrawn from the state (lock held).
  virtual void update_unread_badge(AppState& state) = 0;
  virtual void refresh_tray(AppState& state) = 0;
};

// The one way the page learns that the state changed.
class Publisher {
 public:
  virtual ~Publisher() = default;
  // Builds the snapshot, emits `brelk://update` and saves the outbox once. Takes the state lock itself:
  // the caller must not hold it.
  virtual rt::Task<void> publish() = 0;
  // Asks for a coalesced publish; never waits, callable from any thread and with the lock held.
  virtual void request() = 0;
};

// What the session asks of the account: the key-recovery state ("unknown", "enabled", "disabled" or
// "incomplete") and where the chosen status is kept.
class AccountLink {
 public:
  virtual ~AccountLink() = default;
  virtual rt::Task<std::string> recovery_state_text(std::shared_ptr<matrix::Client> client) = 0;
  // `status.txt` in the application data folder; nothing when that folder is unknown.
  virtual std::optional<std::filesystem::path> status_file_path() = 0;
};

// The voice session's side of the client events (lock held unless said).
class VoiceLink {
 public:
  virtual ~VoiceLink() = default;
  virtual void set_participant_media_key(AppState& state, const std::string& user, const std::string& member,
                                         std::int32_t index, const std::array<std::uint8_t, 32>& key) = 0;
  virtual void apply_user_volumes(AppState& state) = 0;
  // A call's membership changed: ends this device's voice when the user joined it elsewhere. A task.
  virtual rt::Task<void> check_voice_elsewhere(Brelk brelk, std::string room) = 0;
  // Leaves a call whose session ended with the sign-in. A task.
  virtual rt::Task<void> leave_voice(std::shared_ptr<VoiceSessionHandle> voice) = 0;
};

// Room history: fetches the messages of a gap in a room's timeline and merges them into the cache. A
// task; it gives up when the room's pending fill no longer has its generation.
class HistoryFill {
 public:
  virtual ~HistoryFill() = default;
  virtual rt::Task<void> fill_history_gap(Brelk brelk, std::string room, std::uint64_t generation,
                                          std::optional<std::string> batch, std::uint64_t ts) = 0;
};

// People: the invite policy and the app status of a session.
class PeopleLink {
 public:
  virtual ~PeopleLink() = default;
  virtual void set_invite_policy(const std::string& user_id, records::InvitePolicy policy) = 0;
  virtual rt::Task<Result<void>> set_presence_status(std::shared_ptr<matrix::Client> client,
                                                     std::string status) = 0;
};

// The people module's background work of one session.
class PeopleTasksLink {
 public:
  virtual ~PeopleTasksLink() = default;
  // Resets the people state, registers the people handlers on the client and starts the people tasks
  // among the session's `tasks`, so they end with the session that started them.
  virtual void start_people_tasks(Brelk brelk, std::shared_ptr<matrix::Client> client,
                                  const std::shared_ptr<SessionTasks>& tasks) = 0;
};

// Invitations: the session's invites task, and an invitation of the signed-in user (stripped
// m.room.member) that may be joined at once, reporting joins as client events.
class InvitesLink {
 public:
  virtual ~InvitesLink() = default;
  virtual rt::Task<void> run_invites_task(Brelk brelk) = 0;
  virtual rt::Task<void> handle_own_invite(std::shared_ptr<matrix::Client> client, std::string room,
                                           nlohmann::json event, rt::UnboundedSender<ClientEvent> events) = 0;
};

// Follows the device's verifications and reports them as `Verification` events.
class VerificationLink {
 public:
  virtual ~VerificationLink() = default;
  // From the session's start: every verification of the client's device, whoever started it.
  virtual void follow_verifications(std::shared_ptr<matrix::Client> client,
                                    rt::UnboundedSender<ClientEvent> events) = 0;
  // A request that arrived (sender, flow id).
  virtual void spawn_request_watch(std::shared_ptr<matrix::Client> client, std::string sender,
                                   std::string flow_id, rt::UnboundedSender<ClientEvent> events) = 0;
};

// Ends the room mutes whose time is up, for the session.
class MuteExpiry {
 public:
  virtual ~MuteExpiry() = default;
  virtual rt::Task<void> run_mute_expiry_task(Brelk brelk) = 0;
};

// The connection router: wakes its path probe; the label of the path in use; the homeserver whose
// direct path the probe watches.
class RouterLink {
 public:
  virtual ~RouterLink() = default;
  virtual void nudge_router() = 0;
  virtual std::string current_route_label() = 0;
  virtual void watch_homeserver(const std::string& homeserver_url) = 0;
};

// What a session needs of the shell and of the neighbouring subsystems, each part required.
struct SessionHost {
  ShellOutlet& shell;
  Publisher& publisher;
  AccountLink& account;
  VoiceLink& voice;
  HistoryFill& history;
  PeopleLink& people;
  InvitesLink& invites;
  VerificationLink& verification;
  MuteExpiry& mutes;
  RouterLink& router;
  PeopleTasksLink& people_tasks;
};

}  // namespace brelk::state
