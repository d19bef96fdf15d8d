#include "app/shell/run.h"

#include <pthread.h>

#include "app/commands/shell_commands.h"
#include "app/shell/app_context.h"
#include "app/shell/ipc_bridge.h"
#include "app/shell/windows.h"
#include "base/log/log.h"
#include "platform/os/launcher.h"

namespace brelk::app {
namespace {

constexpr std::string_view kLogTarget = "zorv_brelk::shell";
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Builds the application context on a thread of its own with an 8 MiB stack and waits for it.
Result<shell::ShellConfig> build_context_on_thread(const shell::AssetTable& assets) {
  struct Job {
    const shell::AssetTable* assets;
    std::optional<shell::ShellConfig> config;
    std::string fault;
  } job{&assets, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* work = static_cast<Job*>(data);
        try {
          work->config = build_app_context(work->assets);
        } catch (const std::exception& error) {
          work->fault = error.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    return fail("unable to create thread with 8MiB stack");
  }
  pthread_join(thread, nullptr);
  if (!job.config) {
    return fail("the generated context failed during its creation: " + job.fault);
  }
  return std::move(*job.config);
}

}  // namespace

Result<void> bind_application_commands(commands::CommandTable& table, const StartUp& start,
                                       ShellParts& parts) {
  auto bound = commands::bind_shell_commands(
      table, {[path = start.log_path] { return path; }, std::shared_ptr<os::Launcher>(os::system_launcher()),
              parts.flags(), [&parts](shell::AppHandle& app) { parts.finish_splash(app); }});
  if (bound) {
    bound = commands::bind_frame_commands(table, parts.frame_mailboxes());
  }
  if (bound) {
    bound = parts.bind_commands(table);
  }
  if (!bound) {
    return fail(std::move(bound.error()).context("cannot bind the commands"));
  }
  return {};
}

Result<int> run_application(const StartUp& start, const shell::AssetTable& assets, rt::Executor executor,
                            ShellParts& parts) {
  auto flags = parts.flags();
  commands::CommandTable table;
  if (auto bound = bind_application_commands(table, start, parts); !bound) {
    return fail(std::move(bound.error()));
  }

  auto config = build_context_on_thread(assets);
  if (!config) {
    return fail(config.error());
  }
  config->automation = start.automation;

  std::optional<commands::Dispatcher> dispatcher;
  CommandsInFlight in_flight;
  auto handle_join_link = [&parts](shell::AppHandle& app, std::string link) {
    parts.handle_join_link(app, std::move(link));
  };

  shell::ShellHooks hooks;
  hooks.invoke = [&dispatcher, &in_flight](shell::IpcRequest request, shell::IpcRespond respond) {
    return dispatcher && invoke_command(*dispatcher, in_flight, std::move(request), std::move(respond));
  };
  hooks.setup = [&](shell::AppHandle& app) {
    dispatcher.emplace(table, executor, commands::CallContext{&app});
    setup_app(app, start.lab, start.args, parts.setup_steps());
  };
  hooks.window_event = [&parts](shell::AppHandle& app, const std::string& label, shell::WindowEvent event) {
    on_window_event(app, label, event, parts.exit_steps());
  };
  hooks.prevent_exit = [&parts](shell::AppHandle& app, std::optional<int> code) {
    return on_run_event(app, code, parts.exit_steps());
  };
  hooks.second_instance = [flags, handle_join_link](shell::AppHandle& app, std::vector<std::string> args,
                                                    std::string) {
    on_second_instance(app, *flags, args, handle_join_link);
  };

  auto shell = shell::build_shell(std::move(*config), std::move(hooks));
  if (!shell) {
    return fail(shell.error());
  }
  std::vector<std::string> argv = {"zorv-brelk"};
  argv.insert(argv.end(), start.args.begin(), start.args.end());
  return (*shell)->run(argv);
}

}  // namespace brelk::app
