#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "platform/shell/access_control.h"
#include "platform/shell/app_handle.h"
#include "platform/shell/asset_table.h"

namespace brelk::shell {

// What pages see of the shell:
// - pages come from `brelk://localhost/<path>` (the embedded table, with their policy header);
// - a command is `POST ipc://localhost/<command>` with a JSON object ("application/json") or raw
//   bytes and x- headers; the answer is JSON, bytes, or a non-2xx status with the error text;
// - `window.__BRELK_SHELL__ = {label}` is set before any page script runs;
// - events arrive as `window.__BRELK__.emit(name, text)`, the payload as its JSON text; the shell itself
// sends
//   "shell://resized" and "shell://focus-changed" to the window concerned.
inline constexpr std::string_view kAssetScheme = "brelk";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kOrigin = "brelk://localhost";

// True when the address is a page of the front-end's own origin.
bool is_own_origin(std::string_view uri);

struct HttpHeader {
  std::string name;  // lower case
  std::string value;
};

// One command call of a page: `ipc://localhost/<command>` with a JSON or raw body.
struct IpcRequest {
  std::string command;
  std::string window_label;
  std::string content_type;
  std::vector<HttpHeader> headers;
  std::vector<std::uint8_t> body;
};

struct IpcResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

// Takes one response; callable from any thread.
using IpcRespond = std::function<void(IpcResponse)>;

enum class WindowEvent { close_requested, destroyed };

struct ShellConfig {
  std::string app_id;  // also the single-instance name on the session bus
  std::string product_name;
  std::string version;
  std::vector<WindowConfig> windows;  // created as the loop starts; "main" among them
  std::string content_security_policy;
  const AssetTable* assets = nullptr;
  std::vector<std::string> deep_link_schemes;
  std::shared_ptr<const AccessControl> access;
  // A WebDriver service may drive the windows through the web view's inspector server (end-to-end tests).
  bool automation = false;
  // Events whose payload is a record the page merges key by key into the one it holds (see PageEvents).
  std::vector<std::string> merged_events;
};

struct ShellHooks {
  // A page's `brelk_` command; false when the name is unknown.
  std::function<bool(IpcRequest, IpcRespond)> invoke;
  // Runs once on the main thread after the configured windows exist.
  std::function<void(AppHandle&)> setup;
  std::function<void(AppHandle&, const std::string& label, WindowEvent)> window_event;
  // Asked when the loop is to end: the code, or none when the last window closed. True prevents.
  std::function<bool(AppHandle&, std::optional<int> code)> prevent_exit;
  // A second start handed its arguments (its executable first) and working folder over.
  std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)> second_instance;
};

// The GTK + WebKitGTK application shell: windows by label, the custom schemes, events, single
// instance. Main thread only.
class Shell {
 public:
  virtual ~Shell() = default;
  // Runs the event loop; answers the exit code. A second start hands over and answers 0. Fails
  // when the first instance cannot open its display.
  virtual Result<int> run(const std::vector<std::string>& argv) = 0;
};

Result<std::unique_ptr<Shell>> build_shell(ShellConfig config, ShellHooks hooks);

}  // namespace brelk::shell
