// The real application shell around a small fixture page, for the window smoke tests: the page calls
// commands and reports what it saw through `brelk_test_notification`, which prints "smoke: <title>
// <body>" lines on standard output.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/commands/args/media_args.h"
#include "app/commands/args/notify_args.h"
#include "app/commands/upload_headers.h"
#include "app/shell/run.h"
#include "app/shell/smoke/smoke_event.h"
#include "app/shell/windows.h"
#include "app/start_up.h"
#include "app/update/update_area.h"
#include "base/env/env.h"
#include "base/runtime/runtime.h"
#include "platform/shell/window_state.h"

namespace brelk::generated {
const shell::AssetTable& smoke_assets();
}

namespace {

using brelk::Result;
using brelk::commands::Answer;
using brelk::commands::CallContext;
using brelk::commands::MediaUploadArgs;
using brelk::commands::TestNotificationArgs;

// Flushes after every line. Standard output is a pipe under the test, where unflushed lines would
// sit in the buffer while the test waits for them.
void print(const std::string& line) {
  std::cout << "smoke: " << line << std::endl;
}

// A failed first binding is returned at once; otherwise the result of the second one is the
// answer.
Result<void> bind_smoke_commands(brelk::commands::CommandTable& table) {
  // Echoes what reached it of a raw request: the type header and the body's length.
  auto bound = table.bind<MediaUploadArgs>(
      [](CallContext, MediaUploadArgs args) -> boost::asio::awaitable<Result<std::string>> {
        auto headers = brelk::commands::read_media_headers(args.raw);
        // A PNG upload of three bytes answers "image/png 3".
        co_return headers.mime + " " + std::to_string(args.raw.body.size());
      });
  if (!bound) {
    return bound;
  }
  return table.bind<TestNotificationArgs>(
      [](CallContext context, TestNotificationArgs args) -> boost::asio::awaitable<Result<Answer>> {
        // The title steers the run. "ready" starts the tray, the notification and the event; the
        // page's "event" report then closes the window. With SMOKE_HIDE, "ready" only hides and
        // saves, and "visibility" closes instead. Other titles are just printed.
        const std::string& title = args.title;
        print(title + " " + args.body);
        brelk::shell::AppHandle* app = context.app;
        // Both settings keep the window open after the event: one for a second start to hand its
        // link to, the other for a notification click that comes later.
        bool stay = brelk::env::flag("SMOKE_STAY") || brelk::env::flag("SMOKE_NOTIFY");
        bool hide = brelk::env::flag("SMOKE_HIDE");
        if (title == "ready" && hide) {
          // Hidden, the page stays loaded; the state is saved without a close.
          app->post([app] {
            app->hide_window("main");
            app->save_window_states();
            auto file = *app->config_dir() / std::string(brelk::shell::kWindowStateFile);
            print(std::string("saved ") + (std::filesystem::exists(file) ? "yes" : "no"));
          });
        } else if (title == "visibility" && hide) {
          app->post([app] { app->close_window("main"); });
        } else if (title == "ready") {
          app->post([app] {
            auto tray = app->create_tray({"brelk", "Brelk", {}, {{"open", "Open"}}}, {});
            // On failure the error text follows the word "tray", so the test can read it as the
            // body of that report.
            print(tray ? std::string("tray ok") : "tray " + tray.error().message());
            // The extra data comes back with a click and is printed by the handler that
            // register_notification_click installs.
            app->notify({"n1", "Новое сообщение", "Привет", {{"room", "!r:x"}}});
          });
          brelk::records::emit_event<brelk::app::SmokeEvent>(*app, {.hello = "мир", .n = 1});
        } else if (title == "event" && !stay) {
          // Closing the window is what lets the program end, since nothing here refuses the exit.
          app->post([app] { app->close_window("main"); });
        }
        co_return Answer::null();
      });
}

// The fixture's parts: the smoke commands, a notification click and join links printed, and, with
// SMOKE_UPDATE, the real update area driven against the feed the test names. No state exists to keep the
// program alive when its window closes.
// The smoke page watches no streams.
class NoStreams final : public brelk::app::WindowStreams {
 public:
  // Zero also keeps the window rules from writing their line about stopped views.
  std::size_t stop_window_streams(const std::string&) override { return 0; }
};

// One object plays all three roles. The setup and exit steps are private bases, so outside code
// reaches them only through the two accessors, which hand out this same object.
class SmokeParts final : public brelk::app::ShellParts,
                         private brelk::app::SetupSteps,
                         private brelk::app::ExitSteps {
 public:
  SmokeParts(brelk::rt::Executor executor, bool launched_minimized) : minimized_(launched_minimized) {
    if (brelk::env::flag("SMOKE_UPDATE")) {
      // The flags are a member with an initializer, so they exist before this body runs. The
      // update area and the shell must share this one set, or the splash and the page would wait
      // on different flags.
      updates_.emplace(flags_, std::move(executor), launched_minimized, brelk::rt::real_clock());
    }
  }

  std::shared_ptr<brelk::app::StartupFlags> flags() override { return flags_; }
  Result<void> bind_commands(brelk::commands::CommandTable& table) override {
    auto bound = bind_smoke_commands(table);
    // The update commands are added only when the smoke commands were bound and the update area
    // exists. In the other cases the first result, good or bad, is passed on.
    return bound && updates_ ? updates_->bind_commands(table) : bound;
  }
  std::shared_ptr<brelk::commands::FrameMailboxes> frame_mailboxes() override { return mailboxes_; }
  SetupSteps& setup_steps() override { return *this; }
  ExitSteps& exit_steps() override { return *this; }
  void handle_join_link(brelk::shell::AppHandle&, std::string link) override { print("join-link " + link); }
  void finish_splash(brelk::shell::AppHandle& app) override {
    if (updates_) {
      updates_->finish_splash(app);
    }
  }

 private:
  void watch_route_detour(brelk::shell::AppHandle&) override {}
  void load_audio_state(const std::filesystem::path&) override {}
  void store_open_room(std::string) override {}
  // Without the update area there is no splash to reveal the main window later, so it is brought
  // to the front right here, unless the program was launched minimized.
  void show_splash(brelk::shell::AppHandle& app, bool check_updates) override {
    if (updates_) {
      updates_->show_splash(app, check_updates);
    } else if (!minimized_) {
      brelk::app::bring_window_to_front(app, *flags_, "main");
    }
  }
  void register_notification_click(brelk::shell::AppHandle& app) override {
    app.on_notification_click(
        [](const nlohmann::json& extra) { print("notification-click " + extra.dump()); });
  }
  void load_prefs(brelk::shell::AppHandle&) override {}
  void setup_tray(brelk::shell::AppHandle&) override {}
  void start_update_pump(brelk::shell::AppHandle&) override {}
  void begin_restore(brelk::shell::AppHandle&) override {}  // the smoke page keeps no session
  void settings_selftest(brelk::shell::AppHandle&, std::string) override {}
  void lab_flow(brelk::shell::AppHandle&, const brelk::app::LabArgs&) override {}

  // A default state means free, with no tray and no call, so closing the last window ends the
  // program. An empty answer would mean busy, and the exit would be refused and asked for again
  // every second.
  std::optional<brelk::app::StateView> try_state() override { return brelk::app::StateView{}; }
  bool tell_tray_once(brelk::shell::AppHandle&) override { return false; }
  brelk::app::WindowStreams& window_streams() override { return no_streams_; }
  void stop_window_camera_previews(const std::string&) override {}
  void write_error_line(std::string_view line) override { brelk::app::write_standard_error_line(line); }

  std::shared_ptr<brelk::app::StartupFlags> flags_ = std::make_shared<brelk::app::StartupFlags>();
  std::shared_ptr<brelk::commands::FrameMailboxes> mailboxes_ =
      std::make_shared<brelk::commands::FrameMailboxes>();
  bool minimized_;
  // Empty unless SMOKE_UPDATE is set, and each use tests for that.
  std::optional<brelk::app::UpdateArea> updates_;
  NoStreams no_streams_;
};

}  // namespace

int main(int argc, char** argv) {
  auto start = brelk::app::start_up(brelk::app::process_arguments(argc, argv));
  if (!start) {
    std::cerr << start.error().chain_text() << "\n";
    return brelk::app::kStartFailed;
  }
  brelk::rt::Runtime runtime;
  // Declared after the runtime, so it is destroyed before the runtime whose executor it was given.
  SmokeParts parts(runtime.executor(), start->minimized);
  auto code =
      brelk::app::run_application(*start, brelk::generated::smoke_assets(), runtime.executor(), parts);
  // Stops the runtime before the result is looked at, so that a failed run and a normal one both
  // pass through here.
  runtime.stop();
  if (!code) {
    std::cerr << code.error().chain_text() << "\n";
    return brelk::app::kStartFailed;
  }
  return *code;
}
