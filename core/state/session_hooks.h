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

#include "core/base/error.h"
#include "core/records/settings_args.h"
#include "core/runtime/channel.h"
#include "core/runtime/executor.h"
#include "core/state/app_state.h"
#include "core/state/client_event.h"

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

// What the session needs of the shell and of the neighbouring subsystems. Every default leaves that
// part out, so the session runs before its neighbours are plugged in.
class SessionHost {
 public:
  virtual ~SessionHost() = default;

  // Shell.
  virtual void emit(std::string_view /*event*/, const nlohmann::json& /*payload*/) {}
  virtual bool main_window_exists() { return false; }

  // UI snapshot: builds and emits `brelk://update`, then saves the outbox. Takes the lock itself.
  virtual rt::Task<void> push_update(Brelk /*brelk*/) { co_return; }
  // `brelk://notice` {code, args}.
  virtual void emit_notice(std::string_view code, const nlohmann::json& args) {
    emit("brelk://notice", nlohmann::json{{"code", code}, {"args", args}});
  }
  // The profile of a user the snapshot knows nothing of yet.
  virtual UserProfile user_stub(const std::string& user_id) { return UserProfile{.id = user_id}; }

  // Tray (lock held).
  virtual void update_unread_badge(AppState& /*state*/) {}
  virtual void refresh_tray(AppState& /*state*/) {}

  // Voice (lock held unless said).
  virtual void set_participant_media_key(AppState& /*state*/, const std::string& /*user*/,
                                         const std::string& /*member*/, std::int32_t /*index*/,
                                         const std::array<std::uint8_t, 32>& /*key*/) {}
  virtual void apply_user_volumes(AppState& /*state*/) {}
  // A call's membership changed: end this device's voice when the user joined it elsewhere. A task.
  virtual rt::Task<void> check_voice_elsewhere(Brelk /*brelk*/, std::string /*room*/) { co_return; }
  // Leaves a call whose session ended with the sign-in. A task.
  virtual rt::Task<void> leave_voice(std::shared_ptr<VoiceSessionHandle> /*voice*/) { co_return; }

  // Room history: fetches the messages of a gap in a room's timeline and merges them into the cache.
  // A task; it gives up when the room's pending fill no longer has its generation.
  virtual rt::Task<void> fill_history_gap(Brelk /*brelk*/, std::string /*room*/, std::uint64_t /*generation*/,
                                          std::optional<std::string> /*batch*/, std::uint64_t /*ts*/) {
    co_return;
  }

  // People.
  virtual void set_invite_policy(const std::string& /*user_id*/, records::InvitePolicy /*policy*/) {}
  virtual rt::Task<Result<void>> set_presence_status(std::shared_ptr<matrix::Client> /*client*/,
                                                     std::string /*status*/) {
    co_return Result<void>();
  }

  // Sign-in: the key-recovery state, "unknown", "enabled", "disabled" or "incomplete".
  virtual rt::Task<std::string> recovery_state_text(std::shared_ptr<matrix::Client> /*client*/) {
    co_return "unknown";
  }

  // Settings: `status.txt` in the application data folder.
  virtual std::optional<std::filesystem::path> status_file_path() { return std::nullopt; }

  // Settings: follows a device-verification request (sender, flow id) and reports it as `Verification`
  // events; does nothing when the client has no crypto machine or knows no such request.
  virtual void spawn_request_watch(std::shared_ptr<matrix::Client> /*client*/, std::string /*sender*/,
                                   std::string /*flow_id*/, rt::UnboundedSender<ClientEvent> /*events*/) {}
  // Session tasks of neighbouring subsystems, each run for the session.
  virtual rt::Task<void> run_invites_task(Brelk /*brelk*/) { co_return; }
  virtual rt::Task<void> run_social_task(Brelk /*brelk*/) { co_return; }
  virtual rt::Task<void> run_mute_expiry_task(Brelk /*brelk*/) { co_return; }
  // People: registers the people handlers on the client and starts the people tasks.
  virtual void start_people_tasks(Brelk /*brelk*/, std::shared_ptr<matrix::Client> /*client*/) {}
  // Invites: an invitation of the signed-in user (stripped m.room.member) that may be joined at once;
  // reports joins as client events. A task.
  virtual rt::Task<void> handle_own_invite(std::shared_ptr<matrix::Client> /*client*/, std::string /*room*/,
                                           nlohmann::json /*event*/,
                                           rt::UnboundedSender<ClientEvent> /*events*/) {
    co_return;
  }

  // Connection router: wakes its path probe; the label of the path in use.
  virtual void nudge_router() {}
  virtual std::string current_route_label() { return {}; }
};

}  // namespace brelk::state
