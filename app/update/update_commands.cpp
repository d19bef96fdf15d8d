/*
 * Implements the update check and install commands, and the download, install and restart steps
 * shared with the start-up flow. A check leaves its find in the slot; an install takes it out,
 * checks the feed again and lets choose_update() pick between the two.
 */
#include "app/update/update_commands.h"

#include <fmt/format.h>

#include "base/env/env.h"
#include "base/log/log.h"
#include "core/update/check_answer.h"

namespace brelk::app {

namespace update = brelk::update;

Task<Result<update::CheckAnswer>> brelk_update_check(UpdateSlot& slot, const update::UpdaterBuilder& build,
                                                     std::string_view current) {
  // Copied before the first suspension, since the coroutine keeps the view but not the characters
  // behind it.
  std::string current_text(current);
  auto outcome = co_await update::check_for_update(build);
  if (auto* build_failure = std::get_if<update::BuildFailure>(&outcome)) {
    co_return fail(build_failure->text);
  }
  if (auto* failure = std::get_if<update::Failure>(&outcome)) {
    co_return fail(update::updater_error_text(*failure));
  }
  if (std::holds_alternative<update::NoUpdate>(outcome)) {
    co_return update::check_answer(current_text, std::nullopt);
  }
  auto& found = std::get<update::Update>(outcome);
  // The answer is built before the update is moved into the slot, and a failure here leaves the
  // slot as it was.
  auto answer = update::check_answer(current_text, found);
  if (!answer) {
    co_return fail(answer.error());
  }
  slot.replace(std::move(found));
  co_return answer;
}

Task<Result<void>> download_and_install(update::Updater& updater, const update::Update& chosen,
                                        UpdateWindows& windows) {
  windows.emit_splash("downloading", chosen.version);
  std::uint64_t done = 0;
  auto package =
      co_await updater.download(chosen, [&](std::size_t length, std::optional<std::uint64_t> total) {
        // Chunks report their own length, so the total so far is summed up here: 1000 and then 500
        // gives 1500.
        done += length;
        windows.emit_progress(records::DownloadProgress{.done = done, .total = total});
      });
  if (!package) {
    co_return fail(package.error().message);
  }
  windows.emit_splash("installing", chosen.version);
  windows.save_window_state_if_restored();
  // The install call below is not awaited and holds up this coroutine, so "installing" is sent and
  // given time first.
  co_await windows.wait(std::chrono::milliseconds(400));
  if (auto installed = updater.install(chosen, *package); !installed) {
    co_return fail(installed.error().message);
  }
  if (auto restarted = windows.restart(); !restarted) {
    co_return fail(restarted.error().message);
  }
  co_return Result<void>{};
}

Task<Result<void>> brelk_update_install(UpdateSlot& slot, const update::UpdaterBuilder& build,
                                        std::optional<bool> verify_only, UpdateWindows& windows) {
  // The slot is empty from here on, even if the install fails later.
  auto stored = slot.take();
  auto fresh = co_await update::check_for_update(build);
  auto chosen = update::choose_update(std::move(stored), std::move(fresh));
  if (!chosen) {
    co_return fail(chosen.error());
  }
  auto updater = build(false);
  if (!updater) {
    co_return fail(updater.error().chain_text());
  }
  // The variable counts by being set at all, and it wins over an explicit false.
  bool only_verify = verify_only.value_or(false) || brelk::env::get("BRELK_UPDATE_VERIFY_ONLY").has_value();
  if (only_verify) {
    auto package = co_await (*updater)->download(*chosen, {});
    if (!package) {
      co_return fail(update::updater_error_text(package.error()));
    }
    windows.write_stderr(
        fmt::format("brelk-update: {} {} байт скачано, подпись верна (установка пропущена)\n",
                    chosen->version, package->size()));
    windows.emit_progress(records::PackageVerified{.bytes = package->size()});
    co_return Result<void>{};
  }
  windows.show_update_splash();
  auto installed = co_await download_and_install(**updater, *chosen, windows);
  if (!installed) {
    // Only failure undoes the update splash; after success the restart takes over.
    windows.end_update_splash();
    co_return fail(installed.error());
  }
  co_return Result<void>{};
}

}  // namespace brelk::app
