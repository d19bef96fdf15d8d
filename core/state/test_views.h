#pragma once

#include <vector>

#include "core/state/app_state.h"

// Tray, badge and voice session doubles that record what the state asks of them (tests).
namespace brelk::state::testing {

class RecordingTray final : public TrayView {
 public:
  void draw(const TrayLook& look) override { drawn.push_back(look); }
  std::vector<TrayLook> drawn;
};

class RecordingBadge final : public TaskbarBadge {
 public:
  void show(bool mentioned) override { shown.push_back(mentioned); }
  std::vector<bool> shown;
};

class VoiceStub final : public VoiceSessionHandle {};

}  // namespace brelk::state::testing
