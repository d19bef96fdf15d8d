#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "app/update/update_slot.h"
#include "app/update/update_windows.h"
#include "base/error/error.h"
#include "core/update/check.h"
#include "core/update/check_answer.h"

namespace brelk::app {

template <class T>
using Task = brelk::update::Task<T>;

// brelk_update_check: {current, available[, version, notes, date, mandatory, minVersion]}; a found
// update replaces the slot's content.
Task<brelk::Result<brelk::update::CheckAnswer>> brelk_update_check(UpdateSlot& slot,
                                                                   const brelk::update::UpdaterBuilder& build,
                                                                   std::string_view current);

// Download with progress, "installing", 400 ms, install, restart: the steps the install command and the
// start-up flow share. The error is the component's own text, without a code.
Task<brelk::Result<void>> download_and_install(brelk::update::Updater& updater,
                                               const brelk::update::Update& update, UpdateWindows& windows);

// brelk_update_install: null after a verify-only run; a successful install ends the process.
Task<brelk::Result<void>> brelk_update_install(UpdateSlot& slot, const brelk::update::UpdaterBuilder& build,
                                               std::optional<bool> verify_only, UpdateWindows& windows);

}  // namespace brelk::app
