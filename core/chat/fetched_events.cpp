/*
 * Turns fetched JSON events into a batch of records and merges that batch into a room's cached
 * state. Decoding touches no shared state, while merging changes messages, reactions, profiles and
 * waiting edits together. An edit can take three ways: onto a message of its own batch, onto a
 * cached message, or into the pending store until its message arrives. In the first two ways the
 * edit's sender must match the message's author.
 */
#include "core/chat/fetched_events.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

#include "base/text/json_read.h"
#include "core/session/live_handlers.h"
#include "core/session/message_content.h"
#include "core/state/apply_client_event.h"

namespace brelk::chat {
namespace {

using json_read::at;
using json_read::string_at;
using json_read::text_at;
using nlohmann::json;

constexpr std::uint64_t kUtdBeforeCallMs = 2'000;
constexpr std::uint64_t kUtdAfterCallMs = 20'000;

// Any non-null value counts, so an empty "redacted_because" object still marks the event as
// redacted.
bool redacted(const json& event) {
  const json& because = at(event, "unsigned", "redacted_because");
  return !because.is_null();
}

std::optional<records::FileMeta> fetched_file(const json& content) {
  auto file = session::attachment_of(content);
  if (!file) {
    return std::nullopt;
  }
  if (!string_at(content, "filename") && !string_at(content, "body")) {
    file->name = "file";
  }
  return file;
}

state::MessageRecord fetched_message(const json& event, const json& content) {
  state::MessageRecord record{.id = text_at(event, "event_id"),
                              .author = text_at(event, "sender"),
                              .ts = json_read::nonneg_i64_at(event, "origin_server_ts").value_or(0)};
  // Empty content is enough by itself: an event with {} and no redaction mark gives a deleted
  // record.
  record.deleted = !content.is_object() || content.empty() || redacted(event);
  record.file = fetched_file(content);
  const auto body = string_at(content, "body");
  if (!record.file) {
    // With a file, the body is a caption only if a filename is present and differs from it. Body
    // "see this" with filename "f.bin" gives the text "see this"; "a.png" in both leaves the text
    // empty, so the name is not shown twice.
    record.text = session::strip_reply_fallback(body.value_or(""));
  } else if (auto name = string_at(content, "filename"); name && body && *body != *name) {
    record.text = *body;
  }
  record.reply_to = session::reply_target_of(content);
  record.fwd = session::read_forwarded_info(content);
  record.poll = session::json_get_poll(content);
  record.thread = session::json_get_relates_to(content);
  return record;
}

// Both ends count: for a call at 100000 the window runs from 98000 to 120000. The early margin is
// added to ts, because subtracting it from a call time below 2000 would wrap around.
bool near_a_call(std::uint64_t ts, const std::vector<std::uint64_t>& calls) {
  return std::ranges::any_of(calls, [&](std::uint64_t call) {
    return ts + kUtdBeforeCallMs >= call && ts <= call + kUtdAfterCallMs;
  });
}

}  // namespace

HistoryBatch events_to_batch(const std::vector<json>& events) {
  HistoryBatch batch;
  // Keyed by target and sender, so looking up a message with its own author can never find someone
  // else's edit.
  std::map<std::pair<std::string, std::string>, std::pair<std::uint64_t, std::string>> edits;
  std::vector<std::uint64_t> call_times;
  for (const json& event : events) {
    if (!event.is_object()) {
      continue;
    }
    ++batch.count;
    const std::string type = text_at(event, "type");
    const json& content = at(event, "content");
    const std::uint64_t ts = json_read::nonneg_i64_at(event, "origin_server_ts").value_or(0);
    if (type == "m.reaction") {
      auto target = string_at(content, "m.relates_to", "event_id");
      auto key = string_at(content, "m.relates_to", "key");
      if (target && key && !redacted(event)) {
        batch.reactions.push_back({text_at(event, "event_id"), *target, *key, text_at(event, "sender")});
      }
    } else if (type == "m.room.message" && text_at(content, "m.relates_to", "rel_type") == "m.replace") {
      if (auto target = string_at(content, "m.relates_to", "event_id")) {
        // The first edit seen for a key stays and later ones are ignored. This relies on the
        // newest-first order: of edits at 50 and 40, the one at 50 is met first and wins.
        edits.try_emplace({*target, text_at(event, "sender")}, ts, text_at(content, "m.new_content", "body"));
      }
    } else if (type == "m.room.message") {
      batch.messages.push_back(fetched_message(event, content));
    } else if (type == "m.room.encrypted") {
      if (!session::is_call_key_relation(content)) {
        batch.messages.push_back(state::MessageRecord{.id = text_at(event, "event_id"),
                                                      .author = text_at(event, "sender"),
                                                      .ts = ts,
                                                      .decryption = state::Decryption::waiting});
      }
    } else if (type == "org.matrix.msc3401.call.member") {
      call_times.push_back(ts);
    }
  }
  // This waits until all events are read, since a membership change may stand after the
  // placeholder it hides.
  if (!call_times.empty()) {
    std::erase_if(batch.messages, [&](const state::MessageRecord& m) {
      return m.decryption != state::Decryption::clear && near_a_call(m.ts, call_times);
    });
  }
  // Edits of a listed message stop here, even when the sender did not match; only those for other
  // targets go on to the merge.
  std::set<std::string> listed;
  for (state::MessageRecord& message : batch.messages) {
    listed.insert(message.id);
    auto edit = edits.find({message.id, message.author});
    if (edit != edits.end() && !message.deleted) {
      message.text = edit->second.second;
      message.edited_ts = edit->second.first;
    }
  }
  for (auto& [key, edit] : edits) {
    if (!listed.contains(key.first)) {
      batch.edits.push_back(EditRecord{key.first, std::move(edit.second), key.second, edit.first});
    }
  }
  std::ranges::stable_sort(batch.edits, [](const EditRecord& a, const EditRecord& b) {
    return std::tie(a.ts, a.target) < std::tie(b.ts, b.target);
  });
  std::ranges::reverse(batch.messages);
  return batch;
}

bool collect_room_messages(state::AppState& state, const std::string& room, const HistoryBatch& batch) {
  for (const auto& message : batch.messages) {
    state::add_profile_stub(state, message.author);
  }
  auto& list = state.messages[room];
  auto& reactions = state.room_reactions[room];
  // These positions hold while messages are appended at the end, but sorting would break them, so
  // the sort comes after the edits below.
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < list.size(); ++i) {
    index[list[i].id] = i;
  }
  bool changed = false;
  bool appended = false;
  for (const state::MessageRecord& item : batch.messages) {
    auto found = index.find(item.id);
    if (found == index.end()) {
      state::MessageRecord record = item;
      if (auto edit = state::take_pending_edit(state, room, item.id, item.author)) {
        state::apply_message_edit(record, edit->first, edit->second);
      }
      list.push_back(std::move(record));
      appended = changed = true;
      continue;
    }
    state::MessageRecord& cached = list[found->second];
    if (cached.decryption != state::Decryption::clear && item.decryption == state::Decryption::clear) {
      // The assignment overwrites the whole record. An edit already applied to the placeholder is
      // set aside and applied again, and the ping mark is carried over because decoding never sets
      // it.
      const auto earlier =
          cached.edited_ts ? std::optional(std::pair(*cached.edited_ts, cached.text)) : std::nullopt;
      const bool ping = cached.ping;
      cached = item;
      cached.ping = ping;
      if (earlier) {
        state::apply_message_edit(cached, earlier->first, earlier->second);
      }
      // Only a waiting placeholder turns to failed; a message that is already clear is never taken
      // back to an undecryptable state.
      changed = true;
    } else if (item.decryption == state::Decryption::failed &&
               cached.decryption == state::Decryption::waiting) {
      cached.decryption = state::Decryption::failed;
      changed = true;
    } else if (item.deleted) {
      if (!cached.deleted) {
        state::redact_message(cached);
        changed = true;
      }
    } else if (item.edited_ts) {
      // The call stands left of the "or", so the edit is applied even when something has changed
      // already.
      changed = state::apply_message_edit(cached, *item.edited_ts, item.text) || changed;
    }
  }
  for (const EditRecord& edit : batch.edits) {
    if (auto found = index.find(edit.target); found != index.end()) {
      state::MessageRecord& cached = list[found->second];
      if (cached.author == edit.sender) {
        changed = state::apply_message_edit(cached, edit.ts, edit.text) || changed;
      }
    } else {
      state::store_pending_edit(state, room, edit.target, edit.sender, edit.ts, edit.text);
    }
  }
  // Merging a backward page appends older messages behind newer ones. The stable sort restores
  // time order and keeps cached messages ahead of added ones with the same time.
  if (appended && list.size() >= 2) {
    std::ranges::stable_sort(list, {}, &state::MessageRecord::ts);
  }
  for (const state::RoomReaction& reaction : batch.reactions) {
    // The scan includes reactions added by this loop, so an event id repeated within the batch is
    // also stored once.
    if (std::ranges::none_of(reactions,
                             [&](const state::RoomReaction& r) { return r.event_id == reaction.event_id; })) {
      reactions.push_back(reaction);
      changed = true;
    }
  }
  return changed;
}

std::optional<std::string> oldest_event_id(const state::AppState& state, const std::string& room) {
  auto list = state.messages.find(room);
  if (list == state.messages.end()) {
    return std::nullopt;
  }
  // The first match is the oldest because the merge keeps the list in time order.
  for (const state::MessageRecord& message : list->second) {
    if (message.id.starts_with('$')) {
      return message.id;
    }
  }
  return std::nullopt;
}

}  // namespace brelk::chat
