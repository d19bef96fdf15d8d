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
#include "app/start_up.h"
#include "app/update/wiring.h"
#include "core/base/env.h"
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

void print(const std::string& line) {
  std::cout << "smoke: " << line << std::endl;
}

Result<void> bind_smoke_commands(brelk::commands::CommandTable& table) {
  auto bound = table.bind<MediaUploadArgs>(
      [](CallContext, MediaUploadArgs args) -> boost::asio::awaitable<Result<Answer>> {
        auto headers = brelk::commands::read_media_headers(args.raw);
        co_return Answer::json({{"mime", headers.mime}, {"size", args.raw.body.size()}});
      });
  if (!bound) {
    return bound;
  }
  return table.bind<TestNotificationArgs>(
      [](CallContext context, TestNotificationArgs args) -> boost::asio::awaitable<Result<Answer>> {
        if (!args.title.is_string() || !args.body.is_string()) {
          co_return brelk::fail("bad report");
        }
        const auto title = args.title.get<std::string>();
        print(title + " " + args.body.get<std::string>());
        brelk::shell::AppHandle* app = context.app;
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
            print(tray ? std::string("tray ok") : "tray " + tray.error().message());
            app->notify({"n1", "Новое сообщение", "Привет", {{"room", "!r:x"}}});
          });
          app->emit("brelk://smoke", {{"hello", "мир"}, {"n", 1}});
        } else if (title == "event" && !stay) {
          app->post([app] { app->close_window("main"); });
        }
        co_return Answer::null();
      });
}

}  // namespace

int main(int argc, char** argv) {
  auto start = brelk::app::start_up(brelk::app::process_arguments(argc, argv));
  if (!start) {
    std::cerr << start.error().chain_text() << "\n";
    return brelk::app::kStartFailed;
  }
  brelk::app::Subsystems subsystems;
  subsystems.bind_commands = bind_smoke_commands;
  subsystems.setup.register_notification_click = [](brelk::shell::AppHandle& app) {
    app.on_notification_click(
        [](const nlohmann::json& extra) { print("notification-click " + extra.dump()); });
  };
  subsystems.handle_join_link = [](brelk::shell::AppHandle&, std::string link) {
    print("join-link " + link);
  };
  // With SMOKE_UPDATE the page also drives the update commands against the feed the test names.
  brelk::app::WireSubsystems wire;
  if (brelk::env::flag("SMOKE_UPDATE")) {
    wire = brelk::app::add_updates;
  }
  auto code =
      brelk::app::run_application(std::move(*start), brelk::generated::smoke_assets(), subsystems, wire);
  if (!code) {
    std::cerr << code.error().chain_text() << "\n";
    return brelk::app::kStartFailed;
  }
  return *code;
}
