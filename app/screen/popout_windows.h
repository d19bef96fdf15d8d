#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "base/runtime/task.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The UTF-8 bytes of `text` with letters, digits and "-._~" kept and every other byte as "%XX".
std::string percent_encode_unreserved(std::string_view text);

// The window of the pop-out numbered `number`: label "stream-<number>", the page with the stream's id and
// title in its query, 1280 by 760, transparent and without the system's frame (the page draws its own).
shell::WindowConfig popout_window_config(std::uint32_t number, std::string_view sid, std::string_view title);

// `brelk_popout`: every call opens a window of its own, numbered from 0 in this run. The window is made on
// the main thread; the answer waits for it.
class PopoutWindows {
 public:
  rt::Task<Result<void>> open(shell::AppHandle& app, std::string sid, std::string title);
  Result<void> bind(commands::CommandTable& table);

 private:
  std::atomic<std::uint32_t> next_number_{0};
};

}  // namespace brelk::app
