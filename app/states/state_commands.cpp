#include "app/states/state_commands.h"

#include "app/states/ui_events.h"
#include "core/records/record.h"
#include "core/state/notify_prefs_file.h"
#include "core/state/outbox_commands.h"
#include "core/state/tray_refresh.h"

namespace brelk::app {
namespace {

using commands::Answer;
using commands::Args;
using commands::ArgType;
using commands::CallContext;
using commands::KeySpec;
using Handler = boost::asio::awaitable<Result<Answer>>;

state::Brelk brelk_of(const CallContext& context) {
  return context.objects != nullptr ? context.objects->get<rt::AsyncMutex<state::AppState>>() : nullptr;
}

// The supplied arguments every command here needs; the shell always gives them.
Result<std::pair<shell::AppHandle*, state::Brelk>> supplied(const CallContext& context) {
  auto brelk = brelk_of(context);
  if (context.app == nullptr || !brelk) {
    return fail("the application state is not available");
  }
  return std::pair{context.app, brelk};
}

std::expected<std::optional<std::vector<std::string>>, std::string> read_mentions(const Args& args) {
  const nlohmann::json* value = args.find("mentions");
  if (value == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> mentions;
  for (const auto& element : *value) {
    if (!element.is_string()) {
      return std::unexpected(commands::argument_error(
          args.command(), "mentions",
          "invalid type: " + commands::describe_value(element) + ", expected a string"));
    }
    mentions.push_back(element.get<std::string>());
  }
  return mentions;
}

std::expected<state::SendRequest, std::string> read_send_request(const Args& args) {
  auto room = args.read<std::string>("roomId");
  auto text = args.read<std::string>("text");
  auto reply_to = args.read_optional<std::string>("replyTo");
  auto thread = args.read_optional<std::string>("thread");
  auto mentions = read_mentions(args);
  for (const auto* error : {room ? nullptr : &room.error(), text ? nullptr : &text.error(),
                            reply_to ? nullptr : &reply_to.error(), thread ? nullptr : &thread.error(),
                            mentions ? nullptr : &mentions.error()}) {
    if (error != nullptr) {
      return std::unexpected(*error);
    }
  }
  return state::SendRequest{std::move(*room), std::move(*text), std::move(*reply_to), std::move(*mentions),
                            std::move(*thread)};
}

// Changes the outbox under the lock, shows the change, and only then starts the item's delivery when
// it is due, so the UI sees the new status before the delivery can change it. A refused change sends
// no update.
boost::asio::awaitable<Result<state::OutboxChange>> edit_outbox(
    std::shared_ptr<const StateCommandDeps> deps, CallContext context,
    std::function<Result<state::OutboxChange>(state::AppState&)> edit) {
  auto handles = supplied(context);
  if (!handles) {
    co_return fail(handles.error());
  }
  shell::AppHandle* app = handles->first;
  state::Brelk brelk = handles->second;
  Result<state::OutboxChange> change;
  {
    auto state = co_await brelk->lock();
    change = edit(*state);
  }
  if (!change) {
    co_return change;
  }
  co_await push_update(*app, brelk);
  if (change->deliver && deps->deliver) {
    deps->deliver(*app, brelk, {change->id});
  }
  co_return change;
}

Handler send(std::shared_ptr<const StateCommandDeps> deps, CallContext context, Args args) {
  auto request = read_send_request(args);
  if (!request) {
    co_return fail(request.error());
  }
  std::string local_id = state::new_local_id();
  auto change = co_await edit_outbox(deps, context, [&](state::AppState& state) {
    return state::queue_message(state, *request, local_id, state::now_ms());
  });
  if (!change) {
    co_return fail(change.error());
  }
  co_return Answer::json(change->id);
}

Handler retry_send(std::shared_ptr<const StateCommandDeps> deps, CallContext context, Args args) {
  auto id = args.read<std::string>("id");
  if (!id) {
    co_return fail(id.error());
  }
  auto change = co_await edit_outbox(
      deps, context, [&](state::AppState& state) { return state::requeue_message(state, *id); });
  if (!change) {
    co_return fail(change.error());
  }
  co_return Answer::null();
}

Handler discard(std::shared_ptr<const StateCommandDeps> deps, CallContext context, Args args) {
  auto id = args.read<std::string>("id");
  if (!id) {
    co_return fail(id.error());
  }
  auto change =
      co_await edit_outbox(deps, context, [&](state::AppState& state) -> Result<state::OutboxChange> {
        state::discard_message(state, *id);
        return state::OutboxChange{*id, false};
      });
  if (!change) {
    co_return fail(change.error());
  }
  co_return Answer::null();
}

Handler core_prefs(std::shared_ptr<const StateCommandDeps> deps, CallContext context, Args args) {
  const nlohmann::json* value = args.find("prefs");
  if (value == nullptr) {
    co_return fail(commands::argument_error(args.command(), "prefs", "missing required key prefs"));
  }
  auto patch = records::read_value<records::PrefsPatch>(*value);
  if (!patch) {
    co_return fail(commands::argument_error(args.command(), "prefs", patch.error().message()));
  }
  auto handles = supplied(context);
  if (!handles) {
    co_return fail(handles.error());
  }
  shell::AppHandle* app = handles->first;
  state::Brelk brelk = handles->second;
  records::NotifyPrefs prefs;
  {
    auto state = co_await brelk->lock();
    apply_prefs_patch(*state, *patch, deps->set_ring_volume);
    prefs = state->prefs;
  }
  state::save_notify_prefs(prefs);
  emit_prefs(*app, prefs);
  co_return Answer::null();
}

Handler get_notify_prefs(CallContext context, Args) {
  auto brelk = brelk_of(context);
  if (!brelk) {
    co_return fail("the application state is not available");
  }
  auto state = co_await brelk->lock();
  co_return Answer::json(records::to_value(state->prefs));
}

}  // namespace

void apply_prefs_patch(state::AppState& state, const records::PrefsPatch& patch,
                       const std::function<void(std::uint32_t)>& set_ring_volume) {
  auto both = [](std::optional<bool> value, bool& core, bool& ui) {
    if (value) {
      core = *value;
      ui = *value;
    }
  };
  if (patch.invites) {
    state.ui_prefs.invites = *patch.invites;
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
  if (patch.lang && (*patch.lang == "ru" || *patch.lang == "en")) {
    state.prefs.lang = *patch.lang;
  }
  if (patch.ring_volume && set_ring_volume) {
    set_ring_volume(std::min<std::uint32_t>(*patch.ring_volume, 100));
  }
  state::refresh_tray(state);
}

Result<void> bind_state_commands(commands::CommandTable& table, StateCommandDeps deps) {
  auto shared = std::make_shared<const StateCommandDeps>(std::move(deps));
  std::vector<Result<void>> bound;
  bound.push_back(table.bind_task(
      "brelk_send",
      [shared](CallContext context, Args args) { return send(shared, context, std::move(args)); },
      {KeySpec{"roomId", false, ArgType::string}, KeySpec{"text", false, ArgType::string},
       KeySpec{"replyTo", true, ArgType::string}, KeySpec{"mentions", true, ArgType::array},
       KeySpec{"thread", true, ArgType::string}}));
  bound.push_back(table.bind_task(
      "brelk_retry_send",
      [shared](CallContext context, Args args) { return retry_send(shared, context, std::move(args)); },
      {KeySpec{"id", false, ArgType::string}}));
  bound.push_back(table.bind_task(
      "brelk_discard",
      [shared](CallContext context, Args args) { return discard(shared, context, std::move(args)); },
      {KeySpec{"id", false, ArgType::string}}));
  bound.push_back(table.bind_task(
      "brelk_core_prefs",
      [shared](CallContext context, Args args) { return core_prefs(shared, context, std::move(args)); },
      {KeySpec{"prefs", false, ArgType::object}}));
  bound.push_back(table.bind_task("brelk_get_notify_prefs", [](CallContext context, Args args) {
    return get_notify_prefs(context, std::move(args));
  }));
  bound.push_back(
      table.bind_sync("brelk_take_join_link", [shared](const CallContext&, const Args&) -> Result<Answer> {
        auto link = shared->join_links ? shared->join_links->take() : std::nullopt;
        return Answer::json(link ? nlohmann::json(*link) : nlohmann::json());
      }));
  for (auto& result : bound) {
    if (!result) {
      return result;
    }
  }
  return {};
}

}  // namespace brelk::app
