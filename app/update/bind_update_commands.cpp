#include "app/update/bind_update_commands.h"

#include "app/update/update_commands.h"
#include "core/update/archive_installer.h"

namespace brelk::app {

using commands::Answer;
using commands::Args;
using commands::CallContext;

namespace {

Result<Answer> answer(Result<nlohmann::json> result) {
  if (!result) {
    return fail(result.error());
  }
  return Answer::json(std::move(*result));
}

}  // namespace

Result<void> bind_update_commands(commands::CommandTable& table, UpdateCommandDeps deps) {
  auto shared = std::make_shared<UpdateCommandDeps>(std::move(deps));
  auto bound = table.bind_task(
      "brelk_update_check", [shared](CallContext context, Args) -> boost::asio::awaitable<Result<Answer>> {
        auto slot = context.objects ? context.objects->get<UpdateSlot>() : nullptr;
        if (!slot) {
          co_return fail("the update slot is not registered");
        }
        co_return answer(co_await brelk_update_check(*slot, shared->build, shared->current_version));
      });
  if (!bound) {
    return bound;
  }
  bound = table.bind_task(
      "brelk_update_install",
      [shared](CallContext context, Args args) -> boost::asio::awaitable<Result<Answer>> {
        auto verify_only = args.read_optional<bool>("verifyOnly");
        if (!verify_only) {
          co_return fail(verify_only.error());
        }
        auto slot = context.objects ? context.objects->get<UpdateSlot>() : nullptr;
        if (!slot || !context.app) {
          co_return fail("the update slot is not registered");
        }
        auto windows = shared->windows ? shared->windows(*context.app) : nullptr;
        if (!windows) {
          co_return fail("the update windows are not available");
        }
        co_return answer(co_await brelk_update_install(*slot, shared->build, *verify_only, *windows));
      });
  if (!bound) {
    return bound;
  }
  bound = table.bind_sync("brelk_startup", [shared](const CallContext&, const Args& args) -> Result<Answer> {
    auto enable = args.read_optional<bool>("enable");
    auto minimized = args.read_optional<bool>("minimized");
    if (!enable)
      return fail(enable.error());
    if (!minimized)
      return fail(minimized.error());
    auto state = autostart::startup_command(*shared->autostart, *enable, *minimized);
    if (!state) {
      return fail(state.error());
    }
    return Answer::json({{"enabled", state->enabled}, {"minimized", state->minimized}});
  });
  if (!bound) {
    return bound;
  }
  return table.bind_sync("brelk_autostart", [shared](const CallContext&, const Args& args) -> Result<Answer> {
    auto enable = args.read_optional<bool>("enable");
    if (!enable)
      return fail(enable.error());
    auto enabled = autostart::autostart_command(*shared->autostart, *enable);
    if (!enabled) {
      return fail(enabled.error());
    }
    return Answer::json(*enabled);
  });
}

update::UpdaterBuilder make_updater_builder(std::string current_version,
                                            update::TransportFactory transports) {
  auto exe = autostart::current_executable();
  std::shared_ptr<update::Installer> installer;
  if (exe) {
    installer = std::make_shared<update::ArchiveInstaller>(exe->parent_path());
  }
  return [current_version = std::move(current_version), transports = std::move(transports),
          installer](bool proxies_off) {
    return update::build_updater(update::UpdaterSettings{}, current_version, transports, installer,
                                 proxies_off);
  };
}

}  // namespace brelk::app
