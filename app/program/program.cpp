/*
 * Builds the program from its parts, binds their commands to one table and runs it from the
 * arguments to the exit code. `run_program` turns the arguments into start-up settings, then
 * `run_shell` creates the router, the worker runtime and the `Program`, in that order, and passes
 * the `Program` to the application, which calls back into its methods. Several of those forward to
 * an owned area; others spawn work on the shared executor and return at once. The parts hold
 * references to one another, so the `Program` must stay in place while its tasks run.
 */
#include "app/program/program.h"

#include <stdlib.h>

#include <cstdio>
#include <exception>

#include "app/account/runtime_http.h"
#include "app/attach/bind_attachment_commands.h"
#include "app/commands/snapshot_commands.h"
#include "app/invites/bind_invite_commands.h"
#include "app/msgs/bind_message_commands.h"
#include "app/notify/bind_notify_commands.h"
#include "app/notify/test_notification_command.h"
#include "app/people/bind_people_commands.h"
#include "app/program/program_session.h"
#include "app/screen/bind_screen_commands.h"
#include "app/servers/bind_asset_commands.h"
#include "app/servers/bind_moderation_commands.h"
#include "app/servers/bind_server_commands.h"
#include "app/session/bind_session_commands.h"
#include "app/settings/bind_settings_commands.h"
#include "app/voice/call_commands.h"
#include "app/voice/hotkeys_command.h"
#include "app/voice/voice_commands.h"
#include "base/fs/known_folders.h"
#include "base/runtime/runtime.h"
#include "base/runtime/task.h"
#include "core/account/session/account_context.h"
#include "core/attachments/stickers.h"
#include "core/chat/desktop_notify.h"
#include "core/route/router.h"
#include "core/servers/link_service.h"
#include "core/voice/engine_call_audio.h"
#include "platform/audio/pulse_audio.h"
#include "platform/camera/v4l2_calls.h"
#include "platform/camera/v4l2_camera.h"
#include "platform/mediaroom/adm/gst_adm.h"
#include "platform/os/proxy_setting.h"
#include "platform/shell/text.h"

namespace brelk::generated {
const shell::AssetTable& web_assets();
}

namespace brelk::app {

namespace {

// Copies the value, because the pointer from `getenv` may stop being valid after a later `setenv`,
// such as the one the router is given. An unset variable gives no value, while one set to nothing
// gives an empty string; `lab_flow` depends on that difference.
std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Application sound comes from the session's sound server: it must answer.
Result<void> sound_server_probe() {
  // The connection is opened for its outcome alone and dropped on return; a failure passes on the
  // sound server's own error.
  auto devices = audio::connect_pulse_audio();
  if (!devices) {
    return fail(std::move(devices.error()));
  }
  return {};
}

}  // namespace

// Wires the parts together. Members are initialised in the order the class declares them, whatever
// the order written here. A member that is merely referred to may come later, but one that is used
// at once must be declared earlier: `audio_` before the parts that call `audio_.engine()`, and
// `camera_access_`, `deletions_`, `capture_platform_` and `mailboxes_` before the parts that get
// them dereferenced. Several callbacks capture `this`, so a `Program` must not be moved, and must
// outlive the parts and tasks that call them.
Program::Program(const StartUp& start, rt::Executor executor, ProgramParts parts)
    : executor_(std::move(executor)),
      clock_(rt::real_clock()),
      camera_access_(camera::v4l2_camera_access(camera::libv4l2_calls())),
      cameras_(*camera_access_, camera::real_camera_time()),
      route_(parts.route),
      route_link_(route_),
      shell_(flags_),
      audio_devices_([] { return audio::connect_pulse_audio(); }),
      audio_(audio_devices_, executor_, clock_, shell_),
      publisher_(brelk_, update_sink_, audio_, people_, state::save_outbox, executor_, clock_),
      mute_expiry_(shell_, publisher_, clock_),
      invite_session_(shell_, publisher_, clock_, friends_link_, servers::link_service_user_id()),
      room_rules_(std::make_shared<notify::RoomRules>(brelk_, shell_, publisher_, clock_)),
      call_audio_(std::make_shared<voice::EngineCallAudio>(audio_.engine(), audio_.blocking())),
      platform_audio_(std::make_shared<mediaroom::PlatformAudio>(mediaroom::make_gst_adm())),
      voice_http_(std::make_shared<RuntimeHttp>()),
      voice_watch_(VoiceWatchDeps{
          .brelk = brelk_,
          .publisher = publisher_,
          .shell = shell_,
          .audio = audio_,
          .device_names = [engine = audio_.engine()]() -> std::optional<voice::DeviceNames> {
            // A device listing that fails becomes an absent value, so the watch is told that there
            // are no names rather than given an error.
            auto list = engine->list_audio_devices();
            return list ? std::optional(voice::device_names(*list)) : std::nullopt;
          },
          .blocking = audio_.blocking(),
          .env = environment_variable,
          .diagnostic_line = write_standard_error_line,
          .clock = clock_,
          .executor = executor_,
      }),
      voice_deps_(VoiceDeps{
          .brelk = brelk_,
          .publisher = publisher_,
          .shell = shell_,
          .services =
              [this](std::shared_ptr<matrix::Client> client) {
                // Built before the client is moved into `.clients` on the next statement; in the
                // other order the sender would receive a null pointer. Each call of this function
                // makes a new key sender, while the HTTP client, call audio and platform audio are
                // shared between calls.
                auto keys = std::make_shared<voice::RoomMediaKeySender>(client);
                return voice::CallServices{.clients = {std::move(client), voice_http_},
                                           .keys = std::move(keys),
                                           .audio = call_audio_,
                                           .platform_audio = platform_audio_,
                                           .executor = executor_,
                                           .clock = clock_};
              },
          .env = environment_variable,
          .tone = [this](std::uint8_t tone) { audio_.engine()->play_ui_tone(tone); },
          .diagnostic_line = write_standard_error_line,
          .clock = clock_,
          .watch = voice_watch_,
      }),
      people_tasks_(people::PeopleTaskDeps{.people = people_,
                                           .publisher = publisher_,
                                           .shell = shell_,
                                           .sounds = call_sounds_,
                                           .presence = own_presence_,
                                           .clock = clock_,
                                           .voice = call_link_,
                                           .media = call_media_,
                                           .moves = voice_mover_,
                                           .direct = direct_rooms_,
                                           .deletions = *deletions_,
                                           .diagnostic_line = write_standard_error_line}),
      session_host_(std::make_shared<const state::SessionHost>(state::SessionHost{
          .shell = shell_,
          .publisher = publisher_,
          .account = session_account_,
          .voice = call_link_,
          .history = history_gaps_,
          .people = friends_link_,
          .invites = invite_session_,
          .verification = verification_,
          .mutes = mute_expiry_,
          .router = route_link_,
          .people_tasks = people_tasks_,
      })),
      state_area_(
          brelk_, flags_, executor_, publisher_, friends_link_, call_exit_,
          [this](std::uint32_t volume) { audio_.set_ring_volume(volume); },
          [this](bool on) { audio_.engine()->set_voice_sounds(on); }),
      update_area_(flags_, executor_, start.minimized, clock_),
      account_(parts.account(
          program_start_session(ProgramSessionDeps{.host = session_host_,
                                                   .rooms = rooms_,
                                                   .neighbours = message_seams_,
                                                   .clock = clock_,
                                                   .upkeep = upkeep_}),
          [&link = call_link_](std::shared_ptr<state::VoiceSessionHandle> voice) {
            // Takes the account's call down through the same `call_link_` that the session host,
            // the people tasks and the server commands use. The link is captured by reference, so
            // it has to live as long as the account can call this.
            return link.leave_voice(std::move(voice));
          },
          route_link_)),
      link_http_(std::make_shared<RuntimeHttp>()),
      screen_sources_(*capture_platform_, clock_),
      app_audio_support_(sound_server_probe),
      camera_commands_(CameraCommandDeps{
          .brelk = brelk_,
          .publisher = publisher_,
          .shell = shell_,
          .cameras = cameras_,
          .camera_time = camera::real_camera_time(),
          .blocking = blocking_,
          .mailboxes = *mailboxes_,
          .previews = camera_previews_,
          .tone = [this](std::uint8_t tone) { audio_.engine()->play_ui_tone(tone); },
          .window_open = shell_window_open,
          .clock = clock_,
          .executor = executor_,
      }),
      share_sound_(audio_devices_, screen::system_process_facts(), screen::share_audio_switches_from_env()),
      share_commands_(ShareCommandDeps{
          .brelk = brelk_,
          .publisher = publisher_,
          .shell = shell_,
          .capture = *capture_platform_,
          .sound = share_sound_,
          .blocking = blocking_,
          .clock = clock_,
          .threads = thread_priorities_,
          .executor = executor_,
          .mailboxes = *mailboxes_,
          .tone = [this](std::uint8_t tone) { audio_.engine()->play_ui_tone(tone); },
          .diagnostic_line = write_standard_error_line,
          .window_open = shell_window_open,
      }),
      lab_(ProgramLabDeps{.brelk = brelk_,
                          .account = account_,
                          .voice = voice_deps_,
                          .share = lab_share_,
                          .shell = shell_,
                          .env = environment_variable,
                          .line = write_standard_error_line}) {}

// Binds the commands of the areas one after another and returns the first error. If the third area
// fails, the fourth is not tried, and the commands of the first two are not taken out again, so
// after an error the table is only partly filled.
Result<void> Program::bind_commands(commands::CommandTable& table) {
  // The entries capture `table` by reference, which holds because they are run by the loop below
  // and do not outlive this call. A new area needs an entry here, or its commands are not bound.
  const std::function<Result<void>()> areas[] = {
      [&] { return state_area_.bind_commands(table); },
      [&] { return update_area_.bind_commands(table); },
      [&] { return commands::bind_snapshot_commands(table, brelk_, publisher_); },
      [&] { return audio_.bind_commands(table, *capture_platform_); },
      [&] { return bind_account_commands(table, brelk_, account_); },
      [&] { return bind_session_commands(table, brelk_, publisher_); },
      [&] { return bind_call_commands(table, brelk_); },
      [&] { return bind_voice_commands(table, voice_deps_, call_exit_); },
      [&] { return bind_hotkeys_command(table, hotkeys_); },
      [&] { return camera_commands_.bind(table); },
      [&] { return share_commands_.bind(table); },
      [&] { return bind_notify_commands(table, room_rules_); },
      [&] { return bind_test_notification_command(table); },
      [&] {
        // The settings commands work on the same engine that plays the interface tones and the
        // call audio.
        return bind_settings_commands(
            table,
            SettingsCommandDeps{
                .brelk = brelk_, .publisher = publisher_, .blocking = blocking_, .audio = audio_.engine()});
      },
      [&] {
        // The downloads folder is passed as a function, not as a path, so binding does not look it
        // up. The session host, rooms and message seams are the same ones the attachment commands
        // and the notification click use.
        return bind_message_commands(table, MessageCommandDeps{brelk_, session_host_, rooms_, message_seams_,
                                                               clock_, fs::downloads_dir});
      },
      [&] {
        // The GIF hosts and the sticker address are worked out here, once, while binding.
        return bind_attachment_commands(
            table, AttachmentCommandDeps{brelk_, session_host_, rooms_, message_seams_, clock_, web_http_,
                                         attachments::product_gif_hosts(),
                                         std::string(attachments::kStickerServiceBase),
                                         attachments::public_sites_only()});
      },
      [&] {
        return bind_screen_commands(table, ScreenCommandDeps{.brelk = brelk_,
                                                             .sources = screen_sources_,
                                                             .blocking = blocking_,
                                                             .app_audio = app_audio_support_});
      },
      [&] { return popouts_.bind(table); },
      [&] {
        // The same `deletions_` goes to the moderation and asset commands and, dereferenced, to
        // the people tasks, so these areas work on one object. A separate one for an area would
        // hide its deletions from the others.
        return bind_server_commands(table,
                                    ServerCommandDeps{.brelk = brelk_,
                                                      .publisher = publisher_,
                                                      .voice = call_link_,
                                                      .deletions = deletions_,
                                                      .clock = clock_,
                                                      .link_service_user = servers::link_service_user_id()});
      },
      [&] {
        // The link settings are read from the environment while binding, so a variable changed
        // afterwards has no effect on these commands.
        return bind_invite_commands(table, InviteCommandDeps{.brelk = brelk_,
                                                             .publisher = publisher_,
                                                             .clock = clock_,
                                                             .joined_rooms = joined_rooms_,
                                                             .http = link_http_,
                                                             .links = link_settings_from_env()});
      },
      [&] {
        // Uses the dependency type of the server commands but names no link service user, so that
        // field keeps its default.
        return bind_moderation_commands(table, ServerCommandDeps{.brelk = brelk_,
                                                                 .publisher = publisher_,
                                                                 .voice = call_link_,
                                                                 .deletions = deletions_,
                                                                 .clock = clock_});
      },
      [&] {
        // `call_exit_` is also given to the voice commands and to `state_area_`, so leaving a call
        // takes the same path from all three.
        return bind_people_commands(table, PeopleCommandDeps{.brelk = brelk_,
                                                             .publisher = publisher_,
                                                             .clock = clock_,
                                                             .direct = direct_rooms_,
                                                             .people = people_,
                                                             .call_exit = call_exit_});
      },
      [&] {
        return bind_asset_commands(table, ServerCommandDeps{.brelk = brelk_,
                                                            .publisher = publisher_,
                                                            .voice = call_link_,
                                                            .deletions = deletions_,
                                                            .clock = clock_});
      },
  };
  // Runs in list order; `bound` is tested inside the `if` so that the failing area's own error is
  // what the caller gets.
  for (const auto& bind : areas) {
    if (auto bound = bind(); !bound) {
      return bound;
    }
  }
  return {};
}

// Join links, the open room, preferences, the tray and the state view all go to `state_area_`, and
// the splash window goes to `update_area_`. The `Program` keeps no second copy of their state, so
// a change in behaviour belongs in the area.
void Program::handle_join_link(shell::AppHandle& app, std::string link) {
  state_area_.handle_join_link(app, std::move(link));
}

void Program::finish_splash(shell::AppHandle& app) {
  update_area_.finish_splash(app);
}

void Program::watch_route_detour(shell::AppHandle&) {
  // The status is null when `run_shell` got no router. There is then no detour to watch, and no
  // task is started.
  if (route_) {
    // Until a session names its own homeserver, the path worth probing is the default one's: a new
    // user registers or signs in there.
    route_link_.watch_homeserver(account::default_homeserver_url());
    // Spawned after the homeserver has been named, so the watch has a target from its start.
    tasks_.spawn(executor_, route::watch_route_detour(route_, shell_), "watch_route_detour");
  }
}

void Program::load_audio_state(const std::filesystem::path& app_data) {
  audio_.load_audio_state(app_data);
}

void Program::store_open_room(std::string room) {
  state_area_.store_open_room(std::move(room));
}

void Program::show_splash(shell::AppHandle& app, bool check_updates) {
  update_area_.show_splash(app, check_updates);
}

void Program::register_notification_click(shell::AppHandle& app) {
  // A click opens its room; the click comes on the main thread, the room is kept on the runtime.
  auto env =
      std::make_shared<const chat::Env>(brelk_, executor_, clock_, session_host_, rooms_, message_seams_);
  // The handler owns a share of `env`, and so does the task it spawns, so the environment lives as
  // long as either of them needs it.
  app.on_notification_click([env](const nlohmann::json& extra) {
    auto room = chat::notification_room(extra);
    // The line is made from `room` before the next statement moves it away; swapping the two would
    // log an emptied value.
    write_standard_error_line(chat::notification_click_line(room));
    rt::spawn(env->executor, chat::open_room_from_notification(env, std::move(room)), "notification click");
  });
}

void Program::load_prefs(shell::AppHandle& app) {
  state_area_.load_prefs(app);
}

void Program::setup_tray(shell::AppHandle& app) {
  state_area_.setup_tray(app);
}

void Program::start_update_pump(shell::AppHandle& app) {
  // The session reaches the shell, and the page its updates, from the same moment on.
  shell_.attach(app);
  publisher_.start_pump();
}

void Program::begin_restore(shell::AppHandle&) {
  // The restore runs through the `early_restore` that `account_` holds, not as a task of its own.
  // The account commands are bound to the same `account_`, so they can reach the restore that is
  // under way.
  tasks_.spawn(executor_, account_.early_restore->begin(account::restore_session(account_.context, brelk_)),
               "early restore");
}

void Program::settings_selftest(shell::AppHandle& app, std::string value) {
  // Returns at once while the self-test runs on the executor. The value is moved into the task,
  // but `settings_selftest_` and `app` are not the task's own and must outlive it.
  tasks_.spawn(executor_, settings_selftest_task(settings_selftest_, app, std::move(value)),
               "settings self-test");
}

void Program::lab_flow(shell::AppHandle&, const LabArgs& lab) {
  // Presence is enough: an empty value asks for the share's sound too.
  const auto audio = environment_variable("BRELK_LAB_SHARE_AUDIO");
  // Setting the variable to 0 therefore also gives true; unset, or holding bytes that are not
  // valid UTF-8, it gives false.
  const bool share_audio = audio && shell::is_valid_utf8(*audio);
  // `lab` is copied into the coroutine's own parameter, so the flow does not depend on the
  // caller's object after this returns. `lab_` is taken by reference and must outlive the task.
  tasks_.spawn(executor_, run_lab_flow(lab_, lab, share_audio), "lab flow");
}

std::optional<StateView> Program::try_state() {
  return state_area_.try_state();
}

bool Program::tell_tray_once(shell::AppHandle& app) {
  return state_area_.tell_tray_once(app);
}

void Program::stop_window_camera_previews(const std::string& label) {
  // The caller does not wait: the window may be gone before its previews have stopped, so the stop
  // goes by label and not by window.
  tasks_.spawn(executor_, camera_commands_.stop_window_previews(label), "stop window previews");
}

void Program::write_error_line(std::string_view line) {
  write_standard_error_line(line);
}

namespace {

// The connection router with the system's name resolution, trust roots, proxy setting and environment.
std::unique_ptr<route::Router> start_program_router(const std::filesystem::path& logs_folder) {
  // The last argument of `setenv` is 1, so a value already in the environment is replaced.
  // `setenv` must not run while another thread calls `getenv`, which is why this has to happen
  // before the runtime starts its workers. No trust roots are added to the system's.
  return route::start_router(logs_folder,
                             route::RouterWorld{.desktop_proxy_in_use = os::desktop_proxy_in_use,
                                                .set_variable =
                                                    [](const std::string& name, const std::string& value) {
                                                      ::setenv(name.c_str(), value.c_str(), 1);
                                                    },
                                                .dialer = std::make_shared<route::DnsDialer>(),
                                                .extra_roots = {},
                                                .clock = rt::real_clock()});
}

// Owns the long-lived objects of a run. Locals are destroyed in reverse order, so the `Program`
// goes first, then the runtime whose executor it uses, and the router last, after the status the
// `Program` was given is no longer needed.
Result<int> run_shell(const StartUp& start) {
  // Before any other thread reads the environment it may change.
  auto router = start_program_router(start.logs_folder);
  rt::Runtime runtime;  // one worker per logical processor
  // A missing router is not an error: the status is then null and `watch_route_detour` does
  // nothing.
  Program program(start, runtime.executor(), ProgramParts{.route = router ? router->status() : nullptr});
  auto code = run_application(start, generated::web_assets(), runtime.executor(), program);
  // Stopped while `program` still exists, because tasks on the workers refer to its members. An
  // error from the application is held in `code`, so the stop happens in that case too.
  runtime.stop();
  return code;
}

}  // namespace

// Turns the outcomes into one exit code: the application's own code when it ran, and
// `kStartFailed` after printing the reason when start-up or the shell returned an error or
// something was thrown.
int run_program(int argc, char** argv) {
  try {
    auto start = start_up(process_arguments(argc, argv));
    if (!start) {
      // The log may not be set up when start-up fails, so the reason goes straight to standard
      // error.
      std::fprintf(stderr, "%s\n", start.error().chain_text().c_str());
      return kStartFailed;
    }
    auto code = run_shell(*start);
    if (!code) {
      std::fprintf(stderr, "%s\n", code.error().chain_text().c_str());
      return kStartFailed;
    }
    return *code;
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "%s\n", fault.what());
  } catch (...) {
    std::fprintf(stderr, "unexpected fault during start-up\n");
  }
  // Reached from both handlers, since the paths inside the `try` block return on their own.
  return kStartFailed;
}

}  // namespace brelk::app
