#pragma once

#include <functional>
#include <memory>

#include "app/account/account_commands.h"
#include "app/account/runtime_http.h"
#include "app/account/session_account.h"
#include "app/audio/audio_area.h"
#include "app/audio/connected_devices.h"
#include "app/camera/camera_commands.h"
#include "app/invites/invite_session.h"
#include "app/people/friends_link.h"
#include "app/program/audio_settings_selftest.h"
#include "app/program/call_sounds.h"
#include "app/program/lab_share.h"
#include "app/program/program_lab.h"
#include "app/program/quiet_trim.h"
#include "app/program/voice_call_exit.h"
#include "app/program/voice_mover.h"
#include "app/screen/popout_windows.h"
#include "app/screen/share_commands.h"
#include "app/shell/run.h"
#include "app/shell_session_host.h"
#include "app/start_up.h"
#include "app/states/state_area.h"
#include "app/update/update_area.h"
#include "app/voice/call_link.h"
#include "app/voice/global_hotkeys.h"
#include "app/voice/voice_join.h"
#include "base/heap/heap.h"
#include "base/runtime/blocking.h"
#include "core/camera/cameras.h"
#include "core/chat/gap_fill.h"
#include "core/chat/store_rooms.h"
#include "core/chat/unread_marks.h"
#include "core/notify/mute_expiry.h"
#include "core/notify/room_rules.h"
#include "core/people/invite_policies.h"
#include "core/people/tasks/homeserver_presence.h"
#include "core/people/tasks/people_tasks.h"
#include "core/rooms/server_rooms.h"
#include "core/rooms/verification_watch.h"
#include "core/route/route_link.h"
#include "core/screen/app_audio_support.h"
#include "core/screen/screen_sources.h"
#include "core/servers/reported_deletions.h"
#include "core/snapshot/publish.h"
#include "core/voice/session_upkeep.h"
#include "platform/camera/camera_access.h"
#include "platform/capture/capture_platform.h"
#include "platform/mediaroom/adm/platform_audio.h"

namespace brelk::app {

// What the program takes from the world outside it; tests swap the account's (keyring, HTTP, homeserver).
struct ProgramParts {
  std::function<AccountCommandDeps(account::StartSession, account::LeaveVoice, state::RouterLink&)> account =
      program_account_deps;
  std::shared_ptr<route::RouteStatus> route{};  // the running connection router's; null while it is off
};

// The composition root: every subsystem of the running program, built once here with its dependencies
// passed to its constructor, in dependency order: each member is built only from members declared before
// it. A subsystem not built yet is one named type that says so.
class Program final : public ShellParts, private SetupSteps, private ExitSteps {
 public:
  Program(const StartUp& start, rt::Executor executor, ProgramParts parts = {});

  std::shared_ptr<StartupFlags> flags() override { return flags_; }
  Result<void> bind_commands(commands::CommandTable& table) override;
  std::shared_ptr<commands::FrameMailboxes> frame_mailboxes() override { return mailboxes_; }
  SetupSteps& setup_steps() override { return *this; }
  ExitSteps& exit_steps() override { return *this; }
  void handle_join_link(shell::AppHandle& app, std::string link) override;
  void finish_splash(shell::AppHandle& app) override;

  state::Brelk state() const { return brelk_; }
  std::shared_ptr<audio_engine::AudioEngine> audio_engine() const { return audio_.engine(); }

 private:
  // Set-up steps, in the order the hook runs them.
  void watch_route_detour(shell::AppHandle& app) override;
  void load_audio_state(const std::filesystem::path& app_data) override;
  void store_open_room(std::string room) override;
  void show_splash(shell::AppHandle& app, bool check_updates) override;
  void register_notification_click(shell::AppHandle& app) override;
  void load_prefs(shell::AppHandle& app) override;
  void setup_tray(shell::AppHandle& app) override;
  void start_update_pump(shell::AppHandle& app) override;
  void begin_restore(shell::AppHandle& app) override;
  void settings_selftest(shell::AppHandle& app, std::string value) override;
  void lab_flow(shell::AppHandle& app, const LabArgs& lab) override;

  // Close and exit rules.
  std::optional<StateView> try_state() override;
  bool tell_tray_once(shell::AppHandle& app) override;
  WindowStreams& window_streams() override { return share_commands_; }
  void stop_window_camera_previews(const std::string& label) override;
  void write_error_line(std::string_view line) override;

  rt::Executor executor_;
  rt::Clock& clock_;
  std::shared_ptr<StartupFlags> flags_ = std::make_shared<StartupFlags>();
  // The cameras and the frame mailboxes outlive the state: a call's camera in it joins its capture thread
  // when it goes, and the previews following it close their mailboxes.
  std::shared_ptr<commands::FrameMailboxes> mailboxes_ = std::make_shared<commands::FrameMailboxes>();
  std::unique_ptr<camera::CameraAccess> camera_access_;
  camera::Cameras cameras_;
  state::Brelk brelk_ = state::make_brelk();
  std::shared_ptr<route::RouteStatus> route_;
  route::RouteLink route_link_;
  rooms::VerificationWatch verification_;
  ShellSessionHost shell_;
  QuietTrim quiet_trim_{executor_, clock_, heap::give_back_free_memory};
  TrimAfterUpdates update_sink_{shell_, quiet_trim_};
  ConnectedDevices audio_devices_;
  AudioArea audio_;
  people::PeopleShared people_;
  std::shared_ptr<servers::ReportedDeletions> deletions_ = std::make_shared<servers::ReportedDeletions>();
  people::InvitePolicies invite_policies_;
  FriendsLink friends_link_{invite_policies_};
  snapshot::SnapshotPublisher publisher_;
  CallLink call_link_{ElsewhereDeps{brelk_, publisher_, shell_, clock_}};
  std::shared_ptr<voice::SessionUpkeep> upkeep_ = std::make_shared<voice::SessionUpkeep>(clock_, call_link_);
  notify::MuteExpiryTask mute_expiry_;
  InviteSession invite_session_;
  // The channel joining after each server join.
  rooms::JoinedRoomTasks joined_rooms_{executor_, clock_};
  std::shared_ptr<notify::RoomRules> room_rules_;
  people::HomeserverPresence own_presence_;
  // The one writer of `m.direct` in this process; the call sounds and track subscriptions of the people
  // tasks.
  friends::DirectRooms direct_rooms_;
  EngineCallSounds call_sounds_{audio_.engine(), audio_.blocking(), audio_.ring_volume()};
  VoiceCallMedia call_media_;
  // Calls: the engine's sound, the HTTP of media access, and what joining and leaving need.
  std::shared_ptr<voice::CallAudio> call_audio_;
  // The media engine's own sound devices, shared by the calls that run on them.
  std::shared_ptr<mediaroom::PlatformAudio> platform_audio_;
  std::shared_ptr<http::Sender> voice_http_;
  VoiceWatch voice_watch_;
  VoiceDeps voice_deps_;
  VoiceMover voice_mover_{voice_deps_};
  people::PeopleTasks people_tasks_;
  SessionAccount session_account_;
  std::shared_ptr<chat::SessionStoreRooms> rooms_ = std::make_shared<chat::SessionStoreRooms>();
  chat::HistoryGapFiller history_gaps_{clock_, rooms_, publisher_, shell_};
  std::shared_ptr<const state::SessionHost> session_host_;
  std::shared_ptr<chat::MessageSeams> message_seams_ = std::make_shared<chat::MessageSeams>(rooms_);
  // The way the people commands, the hotkeys and the tray leave a call.
  VoiceCallExit call_exit_{voice_deps_, people_, direct_rooms_};
  StateArea state_area_;
  UpdateArea update_area_;
  AccountCommandDeps account_;
  rt::BlockingPool blocking_;
  std::shared_ptr<http::Sender> link_http_;
  std::shared_ptr<http::Sender> web_http_ = std::make_shared<RuntimeHttp>();  // GIFs, stickers, link previews
  GlobalHotkeys hotkeys_{voice_deps_, call_exit_, executor_, input::start_hotkeys};
  std::unique_ptr<capture::CapturePlatform> capture_platform_ = capture::x11_capture_platform();
  screen::ScreenSources screen_sources_;
  screen::AppAudioSupport app_audio_support_;
  PopoutWindows popouts_;
  // The call's camera and the previews.
  CameraPreviews camera_previews_;
  CameraCommands camera_commands_;
  // The user's screen shares with their sound, and the watched streams of calls.
  screen::PulseShareSound share_sound_;
  screen::ProcessThreadPriorities thread_priorities_;
  ShareCommands share_commands_;
  // The test lab's sign-in, voice join and screen share.
  LabShareByCommands lab_share_{share_commands_};
  ProgramLab lab_;
  // The test lab's audio-settings self-test.
  AudioSettingsSelftest settings_selftest_{audio_, *capture_platform_};
  rt::TaskSet tasks_;  // the program's own watchers, ended first
};

// The whole program: start-up, the composition root and the application shell on the runtime. Any failure
// that escapes (an error value or an exception) is written to standard error and ends it with 101.
int run_program(int argc, char** argv);

}  // namespace brelk::app
