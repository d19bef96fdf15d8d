/*
 * Changes, reads and hands out application state for the page's commands. The change command
 * patches the state under its lock, takes a copy, and saves and announces that copy once the lock
 * is released. The handlers share one immutable set of dependencies, which the coroutines keep
 * alive while suspended. The `people` reference in that set is not owned, so its object must
 * outlive the command table.
 */
#include "app/states/state_commands.h"

#include "app/commands/args/notify_args.h"
#include "app/commands/args/server_args.h"
#include "app/states/ui_events.h"
#include "base/records/record.h"
#include "core/state/notify_prefs_file.h"
#include "core/state/tray_refresh.h"
#include "platform/matrix/client.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::CallContext;
using commands::CorePrefsArgs;
using commands::GetNotifyPrefsArgs;
using commands::TakeJoinLinkArgs;

rt::Task<Result<void>> core_prefs(std::shared_ptr<const StateCommandDeps> deps, CallContext context,
                                  CorePrefsArgs args) {
  // Checked before the lock is taken, so a call without an application fails with the state
  // unchanged.
  if (context.app == nullptr) {
    co_return fail("the preferences need the application");
  }
  // Declared outside the locked block so that saving and emitting work on a copy and do not hold
  // up others waiting for the state.
  records::NotifyPrefs prefs;
  {
    auto state = co_await deps->brelk->lock();
    apply_prefs_patch(*state, args.prefs, deps->people, deps->set_ring_volume, deps->set_voice_sounds);
    prefs = state->prefs;
  }
  state::save_notify_prefs(prefs);
  emit_prefs(*context.app, prefs);
  co_return Result<void>{};
}

rt::Task<Result<records::NotifyPrefs>> get_notify_prefs(state::Brelk brelk) {
  auto state = co_await brelk->lock();
  // The copy is made before `state` goes out of scope, so it is taken under the lock.
  co_return state->prefs;
}

}  // namespace

void apply_prefs_patch(state::AppState& state, const records::PrefsPatch& patch, state::PeopleLink& people,
                       const std::function<void(std::uint32_t)>& set_ring_volume,
                       const std::function<void(bool)>& set_voice_sounds) {
  // An absent value leaves both copies as they were.
  auto both = [](std::optional<bool> value, bool& core, bool& ui) {
    if (value) {
      core = *value;
      ui = *value;
    }
  };
  if (patch.invites) {
    state.ui_prefs.invites = *patch.invites;
    // The next invitation is decided by the new value, not only the next session's.
    if (state.client) {
      if (auto own = state.client->user_id()) {
        people.set_invite_policy(*own, *patch.invites);
      }
    }
  }
  both(patch.desktop, state.prefs.desktop, state.ui_prefs.desktop);
  both(patch.mentions_only, state.prefs.mentions_only, state.ui_prefs.mentions_only);
  both(patch.dnd, state.prefs.dnd, state.ui_prefs.dnd);
  both(patch.preview, state.prefs.preview, state.ui_prefs.preview);
  if (patch.voice_sounds) {
    state.ui_prefs.voice_sounds = *patch.voice_sounds;
  }
  if (patch.receipts) {
    state.prefs.receipts = *patch.receipts;
  }
  if (patch.close_to_tray) {
    state.prefs.close_to_tray = *patch.close_to_tray;
  }
  // Another language is dropped without an error, and the rest of the patch still applies: "de"
  // over a stored "en" leaves "en".
  if (patch.lang && (*patch.lang == "ru" || *patch.lang == "en")) {
    state.prefs.lang = *patch.lang;
  }
  // The volume is not stored in the state, only handed on: 250 arrives as 100. An empty callback
  // is skipped.
  if (patch.ring_volume && set_ring_volume) {
    set_ring_volume(std::min<std::uint32_t>(*patch.ring_volume, 100));
  }
  // Must come after the updates above, since it combines new and stored values: a patch with only
  // `dnd` still counts the stored `voice_sounds`. It runs for every patch, so the callback has to
  // be set.
  set_voice_sounds(state.ui_prefs.voice_sounds && !state.prefs.dnd);
  state::refresh_tray(state);
}

Result<void> bind_state_commands(commands::CommandTable& table, StateCommandDeps deps) {
  auto shared = std::make_shared<const StateCommandDeps>(std::move(deps));
  return commands::all_bound({
      table.bind<CorePrefsArgs>([shared](CallContext context, CorePrefsArgs args) {
        return core_prefs(shared, context, std::move(args));
      }),
      table.bind<GetNotifyPrefsArgs>(
          [shared](CallContext, GetNotifyPrefsArgs) { return get_notify_prefs(shared->brelk); }),
      table.bind<TakeJoinLinkArgs>(
          [shared](const CallContext&, TakeJoinLinkArgs) -> Result<std::optional<std::string>> {
            return shared->join_links->take();
          }),
  });
}

}  // namespace brelk::app
