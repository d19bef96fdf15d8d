/*
 * Lets one object fill every reference of a SessionHost. QuietNeighbours implements all eleven
 * interfaces, and host_of binds the same object to each field, so a test overrides just the
 * methods it watches. CountingNeighbours does so for two of them, and shared_host ties the
 * double's life to the host pointer handed out.
 */
#pragma once

// A session host for tests: every neighbour quiet, each overridable by a test that records it.

#include <memory>

#include "core/state/session_hooks.h"

namespace brelk::state::testing {

class QuietNeighbours : public ShellOutlet,
                        public Publisher,
                        public AccountLink,
                        public VoiceLink,
                        public HistoryFill,
                        public PeopleLink,
                        public InvitesLink,
                        public VerificationLink,
                        public MuteExpiry,
                        public RouterLink,
                        public PeopleTasksLink {
 public:
  void emit(std::string_view, const nlohmann::json&) override {}
  bool main_window_exists() override { return false; }
  // Follows main_window_exists through the virtual call, so a test that overrides only that one
  // gets a window that is both present and shown.
  bool main_window_shown() override { return main_window_exists(); }
  void focus_main_window() override {}
  void show_notification(const shell::Notification&) override {}
  void update_unread_badge(AppState&) override {}
  void refresh_tray(AppState&) override {}

  // The co_return makes this a coroutine, so the caller gets a real task to await that ends with
  // nothing done.
  rt::Task<void> publish() override { co_return; }
  void request() override {}

  rt::Task<std::string> recovery_state_text(std::shared_ptr<matrix::Client>) override { co_return "unknown"; }
  // No path means that the application data folder is unknown, so the double names no status file
  // on the disk.
  std::optional<std::filesystem::path> status_file_path() override { return std::nullopt; }

  void set_participant_media_key(AppState&, const std::string&, const std::string&, std::int32_t,
                                 const std::array<std::uint8_t, 32>&) override {}
  void apply_user_volumes(AppState&) override {}
  rt::Task<void> check_voice_elsewhere(Brelk, std::string) override { co_return; }
  rt::Task<void> leave_voice(std::shared_ptr<VoiceSessionHandle>) override { co_return; }

  rt::Task<void> fill_history_gap(Brelk, std::string, std::uint64_t, std::optional<std::string>,
                                  std::uint64_t) override {
    co_return;
  }

  void set_invite_policy(const std::string&, records::InvitePolicy) override {}
  rt::Task<Result<void>> set_presence_status(std::shared_ptr<matrix::Client>, std::string) override {
    co_return Result<void>();
  }

  // Adds nothing to the session's task set, so a test that counts running tasks sees none from the
  // people module.
  void start_people_tasks(Brelk, std::shared_ptr<matrix::Client>,
                          const std::shared_ptr<SessionTasks>&) override {}

  rt::Task<void> run_invites_task(Brelk) override { co_return; }
  rt::Task<void> handle_own_invite(std::shared_ptr<matrix::Client>, std::string, nlohmann::json,
                                   rt::UnboundedSender<ClientEvent>) override {
    co_return;
  }
  // The sender is dropped unused, so no `Verification` event comes from this double.
  void follow_verifications(std::shared_ptr<matrix::Client>, rt::UnboundedSender<ClientEvent>) override {}
  void spawn_request_watch(std::shared_ptr<matrix::Client>, std::string, std::string,
                           rt::UnboundedSender<ClientEvent>) override {}
  rt::Task<void> run_mute_expiry_task(Brelk) override { co_return; }
  void nudge_router() override {}
  std::string current_route_label() override { return {}; }
  void watch_homeserver(const std::string&) override {}

  // The host made of these neighbours; it refers to them and shares their owner's life.
  friend SessionHost host_of(QuietNeighbours& n) { return SessionHost{n, n, n, n, n, n, n, n, n, n, n}; }
};

// Quiet neighbours that count the badge redraws and the publishes.
class CountingNeighbours : public QuietNeighbours {
 public:
  void update_unread_badge(AppState&) override { ++badges; }
  // Counts in the coroutine's body, so the number tells of publishes that ran. It replaces the
  // quiet version and emits nothing either.
  rt::Task<void> publish() override {
    ++publishes;
    co_return;
  }
  int badges = 0;
  int publishes = 0;
};

// The host of a shared double, which it keeps alive.
template <class T>
std::shared_ptr<const SessionHost> shared_host(std::shared_ptr<T> neighbours) {
  // Keeps the double next to the host that refers to it. Members are destroyed in reverse order,
  // so the references in `host` go before `keep` lets go of their target.
  struct Owned {
    std::shared_ptr<T> keep;
    SessionHost host;
  };
  // host_of is a friend defined inside QuietNeighbours and is found through its argument, so T
  // must derive from that class.
  auto owned = std::make_shared<Owned>(Owned{neighbours, host_of(*neighbours)});
  // The aliasing constructor: the pointer shows the host but shares ownership of the whole Owned,
  // so the double lives until the last copy of this pointer is gone.
  return std::shared_ptr<const SessionHost>(owned, &owned->host);
}

}  // namespace brelk::state::testing
