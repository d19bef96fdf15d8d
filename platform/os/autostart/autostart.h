#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::autostart {

// Where "start with the system" lives: one stored command line, present or not. The Linux store is an
// XDG autostart entry; tests use a fake.
class Store {
 public:
  virtual ~Store() = default;
  // The stored command line; nullopt when there is none; an error when it cannot be read.
  virtual Result<std::optional<std::string>> query() = 0;
  virtual Result<void> write(std::string_view command_line) = 0;
  // Succeeds when the entry is gone afterwards.
  virtual Result<void> remove() = 0;
};

// The entry $XDG_CONFIG_HOME/autostart/zorv-brelk.desktop (else $HOME/.config/autostart), written
// atomically. An entry marked Hidden=true counts as absent, as desktop sessions treat it.
class XdgStore final : public Store {
 public:
  // The autostart folder from the environment at the time of each call.
  XdgStore() = default;
  explicit XdgStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  Result<std::optional<std::string>> query() override;
  Result<void> write(std::string_view command_line) override;
  Result<void> remove() override;

  Result<std::filesystem::path> entry_path() const;

 private:
  std::optional<std::filesystem::path> folder_;
};

inline constexpr std::string_view kMinimizedSwitch = "--minimized";

// The command line to store: the executable path quoted, plus " --minimized" when asked. "zorv-brelk"
// stands in when the running executable's path is unknown.
std::string command_line(std::optional<std::filesystem::path> executable, bool minimized);

// The running executable, when the system tells it.
std::optional<std::filesystem::path> current_executable();

// Enables (with or without the switch) or disables start with the system. The failure text is
// "registry", the one the settings page knows.
Result<void> set_autostart(Store& store, bool enable, bool minimized,
                           std::optional<std::filesystem::path> executable = current_executable());

// True unless an entry exists whose command line lacks the switch (also true when it cannot be read).
bool start_minimized(Store& store);

// True when the entry exists.
bool autostart_enabled(Store& store);

struct StartupState {
  bool enabled;
  bool minimized;
};

// brelk_startup: changes what is given (null/absent keeps it), then answers both settings read again.
Result<StartupState> startup_command(Store& store, std::optional<bool> enable, std::optional<bool> minimized,
                                     std::optional<std::filesystem::path> executable = current_executable());

// brelk_autostart: when `enable` is given, sets it keeping the start-minimized choice; answers whether
// the entry exists.
Result<bool> autostart_command(Store& store, std::optional<bool> enable,
                               std::optional<std::filesystem::path> executable = current_executable());

}  // namespace brelk::autostart
