#include "testing/homeserver/world.h"

#include <chrono>

#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

Reply error_reply(int status, std::string_view errcode, std::string_view message) {
  return Reply{.status = status, .body = json{{"errcode", errcode}, {"error", message}}};
}

World::World(std::string server_name)
    : server_name_(std::move(server_name)), now_ms_([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
      }) {}

void World::changed() {
  if (on_change_)
    on_change_();
}

std::string World::user_id(std::string_view localpart) const {
  return "@" + std::string(localpart) + ":" + server_name_;
}

Session World::register_user(const std::string& localpart, const std::string& password,
                             std::optional<std::string> email) {
  return new_session(add_account(localpart, password, std::move(email)), std::nullopt);
}

std::string World::add_account(const std::string& localpart, const std::string& password,
                               std::optional<std::string> email) {
  auto id = user_id(localpart);
  auto& user = users_[id];
  user.id = id;
  user.password = PasswordHash::of(password);
  if (email)
    user.emails.push_back(std::move(*email));
  user.profile["displayname"] = localpart;
  return id;
}

Session World::new_session(const std::string& user_id, std::optional<std::string> device_id,
                           const std::string& display_name) {
  ++counter_;
  Session session{user_id, device_id.value_or("DEVICE" + std::to_string(counter_))};
  auto& user = users_[user_id];
  user.devices.insert(session.device_id);
  if (!display_name.empty())
    user.device_names[session.device_id] = display_name;
  return session;
}

std::optional<Session> World::authenticate(const Call& call) const {
  if (!call.access_token)
    return std::nullopt;
  auto found = tokens_.find(*call.access_token);
  if (found == tokens_.end())
    return std::nullopt;
  return found->second;
}

const json& World::append(Room& room, const std::string& sender, const std::string& type, json content,
                          std::optional<std::string> state_key, json unsigned_data) {
  ++counter_;
  json event = {{"type", type},
                {"sender", sender},
                {"content", std::move(content)},
                {"event_id", "$ev" + std::to_string(counter_) + "_" + server_name_},
                {"origin_server_ts", now()},
                {"room_id", room.id},
                {"unsigned", std::move(unsigned_data)}};
  if (state_key) {
    event["state_key"] = *state_key;
    if (auto previous = room.state.find({type, *state_key}); previous != room.state.end()) {
      event["unsigned"]["prev_content"] = events_[previous->second].data["content"];
      event["unsigned"]["replaces_state"] = events_[previous->second].data["event_id"];
    }
  }
  const std::size_t index = events_.size();
  events_.push_back(Event{std::move(event), next_position()});
  room.timeline.push_back(index);
  if (state_key)
    room.state[{type, *state_key}] = index;
  event_index_[events_[index].data["event_id"].get<std::string>()] = {room.id, index};
  index_relation(index);
  changed();
  return events_[index].data;
}

void World::index_relation(std::size_t index) {
  const json& data = events_[index].data;
  const json relates = data["content"].value("m.relates_to", json());
  if (relates.is_object() && relates.value("event_id", json()).is_string() &&
      relates.value("rel_type", json()).is_string()) {
    relations_[relates["event_id"].get<std::string>()].push_back(index);
  }
}

void World::append_raw(const std::string& room_id, json event) {
  auto room = rooms_.find(room_id);
  if (room == rooms_.end())
    return;
  room->second.timeline.push_back(events_.size());
  events_.push_back(Event{std::move(event), next_position()});
  changed();
}

void World::soft_logout(const std::string& user_id) {
  for (auto it = tokens_.begin(); it != tokens_.end();) {
    if (it->second.user_id == user_id) {
      soft_logged_out_.insert(it->first);
      it = tokens_.erase(it);
    } else {
      ++it;
    }
  }
}

const Room* World::room(const std::string& room_id) const {
  auto found = rooms_.find(room_id);
  return found == rooms_.end() ? nullptr : &found->second;
}

const json* World::event(const std::string& event_id) const {
  auto found = event_index_.find(event_id);
  return found == event_index_.end() ? nullptr : &events_[found->second.second].data;
}

const json* World::state_event(const std::string& room_id, const std::string& type,
                               const std::string& key) const {
  const Room* found = room(room_id);
  if (!found) {
    return nullptr;
  }
  auto at = found->state.find({type, key});
  return at == found->state.end() ? nullptr : &events_[at->second].data;
}

std::optional<std::int64_t> World::fire_due_delayed_events() {
  const auto now_ms = now();
  std::optional<std::int64_t> next;
  for (auto it = delayed_.begin(); it != delayed_.end();) {
    auto& delayed = it->second;
    if (delayed.fires_at_ms <= now_ms) {
      if (auto room_it = rooms_.find(delayed.room_id); room_it != rooms_.end()) {
        append(room_it->second, delayed.sender, delayed.type, delayed.content, delayed.state_key);
      }
      it = delayed_.erase(it);
      continue;
    }
    auto wait = delayed.fires_at_ms - now_ms;
    if (!next || wait < *next)
      next = wait;
    ++it;
  }
  return next;
}

std::optional<Reply> World::handle(const Call& call, bool may_wait) {
  Handlers handlers(*this, call);
  return handlers.dispatch(may_wait);
}

std::string stream_token(std::uint64_t position) {
  return "s" + std::to_string(position);
}

std::optional<std::uint64_t> parse_stream_token(const std::string& token) {
  if (token.size() < 2 || token[0] != 's')
    return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 1; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(token[i] - '0');
  }
  return value;
}

const Media* World::media(const std::string& mxc_uri) const {
  const std::string prefix = "mxc://" + server_name_ + "/";
  if (!mxc_uri.starts_with(prefix)) {
    return nullptr;
  }
  auto found = media_.find(mxc_uri.substr(prefix.size()));
  return found == media_.end() ? nullptr : &found->second;
}

}  // namespace brelk::homeserver
