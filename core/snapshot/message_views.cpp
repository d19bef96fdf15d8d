/*
 * Turns one room's cached messages and pending sends into views, and those views into JSON.
 * room_message_views gathers the list in two passes: first a view per message with its delivery
 * status, then add_social, which needs the whole list because a reply may point at any message in
 * it. message_view_json later adds the view's keys to the record's own object, leaving out those
 * with nothing to say, and room_messages_text joins the results into one array. Nothing is kept
 * between calls.
 */
#include "core/snapshot/message_views.h"

#include <algorithm>

#include "base/records/text_writer.h"
#include "base/text/text.h"
#include "core/markdown/markdown.h"
#include "core/state/message_json.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

constexpr std::size_t kReactionSenders = 20;
constexpr std::size_t kPreviewCharacters = 140;

// A message as old as the read mark counts as read: with the mark at 100, one of 100 is "read" and
// one of 101 is "sent". Other people's messages and deleted ones get no status, so their JSON has
// no key for it.
MessageView cached_view(const state::MessageRecord& message, const std::string& own_user_id,
                        std::uint64_t read_up_to) {
  MessageView view{.message = message};
  if (message.author == own_user_id && !message.deleted) {
    view.status = message.ts > read_up_to ? "sent" : "read";
  }
  return view;
}

MessageView pending_view(const state::OutboxItem& item, const std::string& own_user_id) {
  MessageView view{.message = state::MessageRecord{.id = item.id,
                                                   .author = own_user_id,
                                                   .text = item.text,
                                                   .ts = item.ts,
                                                   .reply_to = item.reply_to,
                                                   .thread = item.thread},
                   .status = std::string(state::status_word(item.status)),
                   .local = true,
                   .error = item.error};
  if (item.file) {
    view.message.file = item.file->meta;
    // A total of zero would make this 0/0, which is not a number, so it reports 0.0 instead. With
    // 50 of 200 sent the share is 0.25.
    view.progress = item.total == 0 ? 0.0 : static_cast<double>(item.sent) / static_cast<double>(item.total);
  }
  return view;
}

// The order of the checks decides what shows: deletion hides everything else, an undecrypted
// message never shows its text, and a sticker shows its label even when it carries text. A file's
// name is used only when there is no text, and the last return gives an empty string.
std::string preview_text(const state::MessageRecord& message) {
  if (message.deleted) {
    return "🗑";
  }
  if (message.decryption != state::Decryption::clear) {
    return "🔒";
  }
  if (message.file && state::is_sticker(*message.file)) {
    return "🏷 Стикер";
  }
  if (!message.text.empty()) {
    return message.text;
  }
  if (auto name = message.file ? state::shown_file_name(*message.file) : std::nullopt) {
    return "📎 " + *name;
  }
  return message.text;
}

// Makes one summary per reaction key, in the order the keys first appear. The count grows with
// each matching reaction, while the senders are distinct and capped: 25 reactions from 25 people
// give a count of 25 and 20 names. So the count can't be taken from the length of the list.
std::vector<ReactionSummary> reactions_of(const std::vector<state::RoomReaction>& reactions,
                                          const std::string& target, const std::string& own_user_id) {
  std::vector<ReactionSummary> summaries;
  for (const state::RoomReaction& reaction : reactions) {
    if (reaction.target_id != target) {
      continue;
    }
    auto found = std::ranges::find(summaries, reaction.key, &ReactionSummary::emoji);
    if (found == summaries.end()) {
      summaries.push_back({reaction.key, 1, reaction.sender == own_user_id, {reaction.sender}});
      continue;
    }
    ++found->count;
    found->mine = found->mine || reaction.sender == own_user_id;
    if (found->who.size() < kReactionSenders &&
        std::ranges::find(found->who, reaction.sender) == found->who.end()) {
      found->who.push_back(reaction.sender);
    }
  }
  return summaries;
}

// Reactions and reply previews over one room's whole list, pending sends included.
void add_social(const state::AppState& state, const std::string& room, const std::string& own_user_id,
                std::vector<MessageView>& list) {
  // Filled before any reply is looked up, so a reply finds its target wherever it stands in the
  // list. If two views share an id, the later one's author and text win.
  std::map<std::string, std::pair<std::string, std::string>> previews;  // id -> (author, text)
  for (const MessageView& view : list) {
    previews[view.message.id] = {view.message.author, preview_text(view.message)};
  }
  const auto reactions = state.room_reactions.find(room);
  for (MessageView& view : list) {
    if (reactions != state.room_reactions.end()) {
      view.reactions = reactions_of(reactions->second, view.message.id, own_user_id);
    }
    if (!view.message.reply_to) {
      continue;
    }
    const std::string& target = *view.message.reply_to;
    if (auto found = previews.find(target); found != previews.end()) {
      view.reply = ReplyPreview{target, found->second.first,
                                std::string(text::first_scalars(found->second.second, kPreviewCharacters))};
    } else {
      // An empty optional, not an empty string, marks a target outside the list; a target found
      // with no text to show still gives a string.
      view.reply = ReplyPreview{target, "", std::nullopt};
    }
  }
}

json reaction_json(const ReactionSummary& summary) {
  return {{"emoji", summary.emoji}, {"count", summary.count}, {"mine", summary.mine}, {"who", summary.who}};
}

// The text is a string for a known target and otherwise an array of two wordings, Russian then
// English, so a reader of this key must accept both shapes.
json reply_json(const ReplyPreview& reply) {
  return {{"author", reply.author},
          {"text",
           reply.text ? json(*reply.text) : json::array({"Сообщение выше в истории", "An earlier message"})},
          {"id", reply.id}};
}

}  // namespace

std::vector<MessageView> room_message_views(const state::AppState& state, const std::string& room,
                                            const std::string& own_user_id) {
  std::vector<MessageView> views;
  if (const auto cached = state.messages.find(room); cached != state.messages.end()) {
    const auto read = state.read_up_to.find(room);
    // With no read mark for the room the limit is 0, so own messages with a later time show as
    // sent.
    const std::uint64_t read_up_to = read == state.read_up_to.end() ? 0 : read->second;
    for (const state::MessageRecord& message : cached->second) {
      views.push_back(cached_view(message, own_user_id, read_up_to));
    }
  }
  // Runs even when the room has no cached messages, so a first send to it still appears.
  for (const state::OutboxItem& item : state.outbox) {
    if (item.room == room) {
      views.push_back(pending_view(item, own_user_id));
    }
  }
  add_social(state, room, own_user_id, views);
  return views;
}

json message_view_json(const MessageView& view) {
  json out = state::message_json(view.message);
  // The page shows formatted messages only as this renderer's HTML; most texts have no markup at all.
  const std::string& text = view.message.text;
  // A cheap test that spares most texts the renderer. It must list a character from any markup the
  // renderer handles, or that markup would go out without HTML. A match promises nothing: the
  // renderer may still return no value, and then the key stays absent.
  if (!view.message.deleted && text.find_first_of("*_~|`#>[<-0123456789") != std::string::npos) {
    if (auto html = markdown::markdown_to_html(text)) {
      out["html"] = std::move(*html);
    }
  }
  // Sets the file object again, now with its upload share. A share of 0.0 still counts as present,
  // so a send that has not begun gets it too; cached messages have none and keep what message_json
  // wrote.
  if (view.message.file && view.progress) {
    out["file"] = state::file_json(*view.message.file, view.progress);
  }
  if (view.status) {
    out["status"] = *view.status;
  }
  if (view.local) {
    out["local"] = true;
  }
  if (!view.error.empty()) {
    out["error"] = view.error;
  }
  if (!view.reactions.empty()) {
    json reactions = json::array();
    for (const ReactionSummary& summary : view.reactions) {
      reactions.push_back(reaction_json(summary));
    }
    out["reactions"] = std::move(reactions);
  }
  if (view.reply) {
    out["reply"] = reply_json(*view.reply);
  }
  return out;
}

std::string room_messages_text(const std::vector<MessageView>& views) {
  records::TextWriter out;
  out.begin_array();
  for (const MessageView& view : views) {
    out.value(message_view_json(view));
  }
  out.end_array();
  return out.take();
}

}  // namespace brelk::snapshot
