/*
 * Takes one incoming message through the cache, the unread counters and the alerts, all on the
 * state the caller passes in. The cache step decides how far it goes: a readable duplicate stops
 * at once, a placeholder is filled in quietly, and a new record goes on to counting. Counting
 * comes before the checks on age and do-not-disturb, so a silent message can still reach the
 * badge. What remains becomes a notice inside a focused window or a desktop notification outside
 * it.
 */
#include "core/chat/new_messages.h"

#include <algorithm>

#include "base/records/notice.h"
#include "core/chat/desktop_notify.h"
#include "core/chat/mention_text.h"
#include "core/markdown/preview.h"
#include "core/notify/room_notify_state.h"
#include "core/state/apply_client_event.h"
#include "core/state/message_json.h"

namespace brelk::chat {
namespace {

// A message may be this much older than the session start and still count as unread: 5000 ms
// before it counts, 5001 ms does not.
constexpr std::uint64_t kUnreadGraceMs = 5'000;
constexpr std::uint64_t kNotifyWindowMs = 120'000;
constexpr std::size_t kPreviewCharacters = 160;

state::MessageRecord message_record(const IncomingMessage& message) {
  return state::MessageRecord{.id = message.event_id,
                              .author = message.sender,
                              .text = message.text,
                              .ts = message.ts,
                              .file = message.file,
                              .reply_to = message.reply_to,
                              .thread = message.thread,
                              .fwd = message.forwarded_from,
                              .poll = message.poll};
}

// Drops records from the front once the list is over its limit: 301 records under a limit of 300
// lose one. It runs after the new record is added, so that record is part of the size.
void trim_cache(const Env& env, state::AppState& state, const std::string& room) {
  auto& list = state.messages[room];
  const bool open = state.open_room == room && main_window_exists(env);
  const std::size_t limit = open ? kOpenRoomCacheLimit : kRoomCacheLimit;
  if (list.size() <= limit) {
    return;
  }
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - limit));
  // The older-history position pointed past what the cache now holds.
  state.history_tokens.erase(room);
  ++state.history_epochs[room];
}

// The preview preference is tested first, so with previews off neither the text nor a file name
// gets into the notification. A message with a file is described by the file alone, and its text
// is left out.
std::string notification_body(const state::AppState& state, const IncomingMessage& message) {
  if (!state.prefs.preview) {
    return std::string(localized(state, "New message", "Новое сообщение"));
  }
  if (!message.file) {
    return first_characters(markdown::notification_preview_text(message.text), kPreviewCharacters);
  }
  if (state::is_sticker(*message.file)) {
    return std::string(localized(state, "🏷 Sticker", "🏷 Стикер"));
  }
  std::string_view name = message.file->name;
  if (name.starts_with("SPOILER_")) {
    // Eight is the length of the prefix: SPOILER_cat.png is shown as cat.png.
    name.remove_prefix(8);
  }
  return "📎 " + std::string(name);
}

}  // namespace

bool notify_new_message(const Env& env, state::AppState& state, const std::string& me,
                        const IncomingMessage& message) {
  const bool explicit_mention =
      message.sender != me &&
      std::find(message.mentions.begin(), message.mentions.end(), me) != message.mentions.end();
  state::add_profile_stub(state, message.sender);
  if (message.forwarded_from) {
    state::add_profile_stub(state, *message.forwarded_from);
  }
  if (message.sender == me && message.transaction_id) {
    std::erase_if(state.outbox,
                  [&](const state::OutboxItem& item) { return item.id == *message.transaction_id; });
  }

  state.messages.try_emplace(message.room);
  if (state::MessageRecord* existing = state::find_cached_message(state, message.room, message.event_id)) {
    // A readable copy is already cached, so a repeated delivery ends before the counters and
    // cannot count twice.
    if (existing->decryption == state::Decryption::clear) {
      return false;
    }
    // The placeholder's edit is copied out before the record is overwritten below, which would
    // lose it.
    std::optional<std::pair<std::uint64_t, std::string>> placeholder_edit;
    if (existing->edited_ts) {
      placeholder_edit.emplace(*existing->edited_ts, existing->text);
    }
    *existing = message_record(message);
    auto pending = state::take_pending_edit(state, message.room, message.event_id, message.sender);
    // Either edit may be absent. A placeholder edit at 500 has to survive a pending one at 400
    // applied after it, so the timestamps decide, not this order.
    for (const auto& edit : {placeholder_edit, pending}) {
      if (edit) {
        state::apply_message_edit(*existing, edit->first, edit->second);
      }
    }
    return true;
  }

  state::MessageRecord record = message_record(message);
  record.ping = explicit_mention;
  if (auto pending = state::take_pending_edit(state, message.room, message.event_id, message.sender)) {
    state::apply_message_edit(record, pending->first, pending->second);
  }
  state::add_cached_message(state, message.room, std::move(record));
  trim_cache(env, state, message.room);

  if (message.sender == me || message.ts + kUnreadGraceMs < state.session_started_ms) {
    return true;
  }
  const bool shown = main_window_shown(env);
  if (shown && state.window_focused && state.open_room == message.room) {
    return true;
  }

  auto rooms = room_directory(env, state);
  // The order of the tests matters: `rooms` may be null and is checked before use, and only a
  // known room is asked whether it is direct.
  const bool matrix_direct = state.client && message.room.starts_with('!') &&
                             message.room.find('\0') == std::string::npos && rooms &&
                             rooms->knows_room(message.room) && rooms->is_direct(message.room);
  const bool direct = matrix_direct || state.direct_rooms.contains(message.room);
  std::optional<std::string> own_name;
  // Read, not written: the user cache's writes are counted.
  const auto& profiles = state.profiles.entries();
  if (auto profile = profiles.find(me); profile != profiles.end()) {
    own_name = profile->second.name;
  }
  const MentionFlags text_mentions = mention_flags(message.text, me, own_name);
  const std::uint64_t now = state::now_ms(env.clock->system_now());
  std::optional<std::string> parent;
  if (const std::string* found = state.room_parents.find(message.room)) {
    parent = *found;
  }
  const notify::RoomNotifyState rule = notify::room_notify_state(
      state.notify_rules.rules(), message.room, parent, direct,
      state.prefs.mentions_only ? records::Level::mentions : records::Level::all, now);

  bool alert = false;
  bool mention = false;
  // A personal mention gets through a mute and is stopped only by level nothing. A suppressed
  // @everyone falls to the last branch like plain text: at level all and unmuted it alerts, but
  // adds no mention.
  if (explicit_mention || text_mentions.me) {
    alert = mention = rule.level != records::Level::nothing;
  } else if (text_mentions.everyone && !rule.suppress_everyone && rule.level != records::Level::nothing) {
    alert = mention = true;
  } else if (rule.level == records::Level::all) {
    alert = !rule.muted;
  }

  auto& counts = state.unread[message.room];
  ++counts.count;
  if (mention) {
    ++counts.mentions;
  }
  update_unread_badge(env, state);

  // A clock reading of 0 switches the age test off. Otherwise a message 120 s old still alerts and
  // one 121 s old does not.
  const bool recent = now == 0 || message.ts + kNotifyWindowMs >= now;
  if (!recent || !alert || state.prefs.dnd) {
    return true;
  }
  std::string who = message.sender;
  if (auto profile = profiles.find(message.sender); profile != profiles.end()) {
    who = profile->second.name.value_or(message.sender);
  }
  // An empty place leaves the sender alone in the title, as for a direct chat; with a place the
  // title reads like "Ann · #general".
  const std::string place = matrix_direct ? "" : room_display_name(env, state, message.room);
  // The message's room is not the open one here, since that case returned earlier. The UI is told
  // even when desktop notifications are off.
  if (shown && state.window_focused) {
    records::emit_notice<records::NoticeCode::message>(
        shell_outlet(env), {.room = message.room, .who = who, .place = place, .mention = mention});
    return true;
  }
  if (state.prefs.desktop) {
    const std::string title = place.empty() ? who : who + " · #" + place;
    show_desktop_notification(env, title, notification_body(state, message), message.room);
    records::emit_notice<records::NoticeCode::message_sound>(shell_outlet(env), {.mention = mention});
  }
  return true;
}

void notify_added_to_room(const Env& env, state::AppState& state, const std::string& room) {
  const std::string name = room_display_name(env, state, room);
  records::emit_notice<records::NoticeCode::invited>(shell_outlet(env), {.room = room, .name = name});
  // The notice above goes out in any case; the window and the preferences decide only about the
  // desktop message.
  if (!main_window_shown(env) && !state.prefs.dnd && state.prefs.desktop) {
    if (russian(state)) {
      show_desktop_notification(env, "Вас добавили в Brelk", "«" + name + "» — теперь в вашем списке.", room);
    } else {
      show_desktop_notification(env, "You were added in Brelk", "“" + name + "” is now in your list.", room);
    }
  }
}

std::string room_display_name(const Env& env, state::AppState& state, const std::string& room) {
  if (!state.client || !room.starts_with('!') || room.find('\0') != std::string::npos) {
    return "";
  }
  auto rooms = room_directory(env, state);
  if (!rooms || !rooms->knows_room(room)) {
    return "";
  }
  return rooms->display_name(room).value_or("");
}

}  // namespace brelk::chat
