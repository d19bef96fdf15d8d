/*
 * Declares the adapter between the lab flow, which knows only the LabSteps interface, and the
 * parts of the running program it is constructed with.
 */
#pragma once

#include <functional>

#include "app/account/account_commands.h"
#include "app/program/lab_flow.h"
#include "app/voice/voice_join.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

struct ProgramLabDeps {
  // The reference members are borrowed: what they name must outlive the ProgramLab holding this
  // struct. The others are held by value.
  state::Brelk brelk;
  const AccountCommandDeps& account;
  const VoiceDeps& voice;
  LabShareStart& share;
  state::ShellOutlet& shell;
  EnvLookup env;
  // Called unchecked by ProgramLab::line, so it must be set: calling an empty std::function
  // throws.
  std::function<void(std::string_view)> line;
};

// The lab flow's steps done by the program's own parts.
class ProgramLab final : public LabSteps {
 public:
  explicit ProgramLab(ProgramLabDeps deps) : deps_(std::move(deps)) {}

  Result<Lab> credentials() override;
  rt::Task<Result<void>> log_in(std::string homeserver, std::string user, std::string password) override;
  rt::Task<std::string> device_id() override;
  rt::Task<Result<void>> join_voice(std::string room_id) override;
  rt::Task<Result<std::string>> share_screen(LabShare share) override;
  void emit_ready() override;
  void line(std::string_view text) override { deps_.line(text); }

 private:
  ProgramLabDeps deps_;
};

}  // namespace brelk::app
