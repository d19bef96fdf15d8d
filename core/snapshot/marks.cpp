#include "core/snapshot/marks.h"

#include <algorithm>
#include <cmath>

#include "base/text/text.h"
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

std::string preview_text(const json& message) {
  if (json_at(message, "deleted") == json(true)) {
    return "🗑";
  }
  if (json_at(message, "utd") == json(true)) {
    return "🔒";
  }
  const json& file = json_at(message, "file");
  if (file.is_object() && json_at(file, "sticker") == json(true)) {
    return "🏷 Стикер";
  }
  const json& text = json_at(message, "text");
  if (text.is_string() && !text.get_ref<const std::string&>().empty()) {
    return text.get<std::string>();
  }
  if (const json& name = json_at(file, "name"); name.is_string()) {
    return "📎 " + name.get<std::string>();
  }
  return text.is_string() ? text.get<std::string>() : "";
}

json reactions_of(const std::vector<state::RoomReaction>& reactions, const std::string& target,
                  const std::string& own_user_id) {
  struct Summary {
    std::string key;
    std::uint64_t count = 0;
    bool mine = false;
    std::vector<std::string> who;
  };
  std::vector<Summary> summaries;
  for (const state::RoomReaction& reaction : reactions) {
    if (reaction.target_id != target) {
      continue;
    }
    auto found = std::ranges::find(summaries, reaction.key, &Summary::key);
    if (found == summaries.end()) {
      summaries.push_back({reaction.key, 1, reaction.sender == own_user_id, {reaction.sender}});
      continue;
    }
    ++found->count;
    found->mine = found->mine || reaction.sender == own_user_id;
    if (found->who.size() < 20 && std::ranges::find(found->who, reaction.sender) == found->who.end()) {
      found->who.push_back(reaction.sender);
    }
  }
  json out = json::array();
  for (const Summary& summary : summaries) {
    out.push_back(
        {{"emoji", summary.key}, {"count", summary.count}, {"mine", summary.mine}, {"who", summary.who}});
  }
  return out;
}

}  // namespace

void fill_reply_previews(const json& messages, ReplyPreviews& previews) {
  if (!messages.is_array()) {
    return;
  }
  for (const json& message : messages) {
    const json& id = json_at(message, "id");
    if (!id.is_string()) {
      continue;
    }
    const json& author = json_at(message, "author");
    previews[id.get<std::string>()] = {author.is_string() ? author.get<std::string>() : "",
                                       preview_text(message)};
  }
}

void build_social_snapshot(const state::AppState& state, const std::string& own_user_id, json& snapshot) {
  if (auto messages = snapshot.find("messages"); messages != snapshot.end() && messages->is_object()) {
    for (auto& [room_id, list] : messages->items()) {
      if (!list.is_array()) {
        continue;
      }
      const auto reactions = state.room_reactions.find(room_id);
      ReplyPreviews previews;
      fill_reply_previews(list, previews);
      for (json& message : list) {
        const json& raw_id = json_at(message, "id");
        const std::string id = raw_id.is_string() ? raw_id.get<std::string>() : "";
        if (reactions != state.room_reactions.end()) {
          json summaries = reactions_of(reactions->second, id, own_user_id);
          if (!summaries.empty()) {
            message["reactions"] = std::move(summaries);
          }
        }
        const json& reply_to = json_at(message, "replyTo");
        if (!reply_to.is_string()) {
          continue;
        }
        const auto target = reply_to.get<std::string>();
        if (auto found = previews.find(target); found != previews.end()) {
          message["reply"] = {{"author", found->second.first},
                              {"text", std::string(text::first_scalars(found->second.second, 140))},
                              {"id", target}};
        } else {
          message["reply"] = {{"author", ""},
                              {"text", json::array({"Сообщение выше в истории", "An earlier message"})},
                              {"id", target}};
        }
      }
    }
  }
  snapshot["status"] = state.own_status.empty() ? "online" : state.own_status;
}

StoreMarks read_store_marks(AccountSource& source) {
  StoreMarks marks;
  for (const std::string& id : source.joined_rooms()) {
    if (auto pinned = source.state_event(id, "m.room.pinned_events", "")) {
      auto ids = json_array_strings(json_at(json_at(*pinned, "content"), "pinned"));
      if (!ids.empty()) {
        marks.pins[id] = std::move(ids);
      }
    }
    if (auto facts = source.room(id)) {
      if (facts->favourite) {
        marks.favourites.push_back(id);
      }
      if (facts->low_priority) {
        marks.archived.push_back(id);
      }
    }
  }
  return marks;
}

std::vector<std::string> order_favourites(std::vector<std::string> rooms,
                                          const std::map<std::string, double>& order) {
  auto key = [&](const std::string& id) {
    auto found = order.find(id);
    const double value = found == order.end() ? 2.0 : found->second;
    // NaN compares with nothing, so it gets a place of its own after every number: a strict weak order.
    return std::tuple<bool, double, const std::string&>(std::isnan(value), std::isnan(value) ? 0.0 : value,
                                                        id);
  };
  std::ranges::stable_sort(rooms,
                           [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  return rooms;
}

void put_room_marks_in_snapshot(const state::AppState& state, const StoreMarks& marks, json& snapshot) {
  snapshot["pins"] = marks.pins;
  snapshot["favs"] = order_favourites(marks.favourites, state.favourite_order);
  snapshot["archived"] = marks.archived;
  json unread_from = json::object();
  for (const auto& [room, event] : state.marked_unread) {
    unread_from[room] = event;
  }
  snapshot["unreadFrom"] = std::move(unread_from);
  if (!state.cleared_at.empty()) {
    json cleared = json::object();
    for (const auto& [room, ts] : state.cleared_at) {
      cleared[room] = ts;
    }
    snapshot["cleared"] = std::move(cleared);
  }
}

}  // namespace brelk::snapshot
