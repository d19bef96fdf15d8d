#pragma once

#include "app/commands/dispatcher.h"
#include "core/state/app_state.h"

namespace brelk::commands {

// The program's state among a command's managed objects; null when it is not managed.
inline state::Brelk brelk_of(const CallContext& context) {
  return context.objects != nullptr ? context.objects->get<state::Brelk::element_type>() : nullptr;
}

}  // namespace brelk::commands
