/*
 * Walks the user's joined servers in two separate passes: one invites recent members into
 * channels, the other lifts time-outs that have ended. Each pass starts from the local state
 * store, gives an empty result when there is none, and skips servers where the user's own level is
 * too low. A failed invitation or lifting is logged and the pass goes on. HandledWelcomes is the
 * one thing carried from pass to pass, and the caller owns it.
 */
#include "core/invite_links/upkeep.h"

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/rooms/levels.h"
#include "core/servers/timeouts.h"
#include "core/state/app_state.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::invite_links";
constexpr std::string_view kMemberPrefix = "u:";
// The ULL on the first factor makes the whole product 64-bit; 30 days are 2,592,000,000 ms, more
// than a 32-bit int holds.
constexpr std::uint64_t kWelcomeWindowMs = 30ULL * 24 * 3600 * 1000;
// Below the moderator level a new member gets a moment before the invitations, so a moderator's client,
// if one is online, sends them first.
constexpr std::uint64_t kWelcomeGraceMs = 6'000;

std::string welcome_key(const std::string& channel, const std::string& user) {
  return channel + "|" + user;
}

struct Joiner {
  std::string user_id;
  std::uint64_t joined = 0;
};

std::vector<Joiner> recent_joiners(rooms::LocalState& store, const std::string& space, const std::string& me,
                                   std::uint64_t now, bool moderator) {
  std::vector<Joiner> joiners;
  for (const rooms::StateEvent& stored : store.state_events(space, servers::kMemberType)) {
    const nlohmann::json& member = *stored;
    auto user = json_read::string_at(member, "state_key");
    auto joined = json_read::as_u64(json_read::at(member, "origin_server_ts"));
    if (json_read::text_at(member, "content", "membership") != "join" || !user || !joined || *user == me) {
      continue;
    }
    // Subtracting a join time ahead of the local clock would wrap to a huge unsigned age and drop
    // the member. Such a join counts as age 0 instead: a moderator's client takes it at once,
    // another client waits out the grace time.
    const std::uint64_t age = *joined < now ? now - *joined : 0;
    if (age < kWelcomeWindowMs && (moderator || age > kWelcomeGraceMs)) {
      joiners.push_back(Joiner{std::move(*user), *joined});
    }
  }
  return joiners;
}

std::vector<std::string> space_children(rooms::LocalState& store, const std::string& space) {
  std::vector<std::string> children;
  for (const rooms::StateEvent& stored : store.state_events(space, servers::kSpaceChild)) {
    const nlohmann::json& child = *stored;
    auto key = json_read::string_at(child, "state_key");
    // In Matrix a child entry without "via" servers no longer counts as a child, so removed
    // channels drop out here.
    if (key && !json_read::array_at(child, "content", "via").empty()) {
      children.push_back(std::move(*key));
    }
  }
  return children;
}

}  // namespace

// The set's insert reports whether the key was absent, so checking and keeping happen under one
// lock.
bool HandledWelcomes::add(const std::string& channel, const std::string& user) {
  std::lock_guard lock(mutex_);
  return pairs_.insert(welcome_key(channel, user)).second;
}

bool HandledWelcomes::contains(const std::string& channel, const std::string& user) const {
  std::lock_guard lock(mutex_);
  return pairs_.contains(welcome_key(channel, user));
}

rt::Task<int> welcome_to_channels(servers::ServerEnv env, HandledWelcomes& handled) {
  int sent = 0;
  auto store = servers::local_state(*env.client);
  if (!store) {
    co_return sent;
  }
  const std::string me = servers::own_user_id(*env.client);
  const std::uint64_t now = state::now_ms(env.clock.system_now());
  for (const std::string& space : joined_servers(*store)) {
    const rooms::RoomLevels levels = rooms::load_room_levels(*store, space);
    const std::int64_t own = levels.user_level(me);
    if (own < levels.invite) {
      continue;
    }
    const auto joiners = recent_joiners(*store, space, me, now, own >= servers::kModeratorLevel);
    if (joiners.empty()) {
      continue;
    }
    const auto channels = space_children(*store, space);
    for (const Joiner& joiner : joiners) {
      if (!servers::is_user_id(joiner.user_id)) {
        continue;
      }
      for (const std::string& channel : channels) {
        if (store->membership(channel) != "join") {
          continue;
        }
        // The channel's minimum is compared with the member's level in the server. A member below
        // it is not marked as handled, so a later pass can still invite them once their level
        // rises.
        const auto min_level = rooms::channel_min_level(*store, channel);
        if ((min_level && levels.user_level(joiner.user_id) < *min_level) ||
            handled.contains(channel, joiner.user_id)) {
          continue;
        }
        // Marked before the remaining checks and the send, so a pair that fails from here on is
        // not tried again with the same HandledWelcomes.
        handled.add(channel, joiner.user_id);
        // Any member event counts, whatever its membership: someone who left, declined or was
        // banned is not invited again.
        if (store->state_event(channel, servers::kMemberType, joiner.user_id)) {
          continue;
        }
        // A channel has power levels of its own, so the right to invite checked for the server is
        // not enough.
        const rooms::RoomLevels channel_levels = rooms::load_room_levels(*store, channel);
        if (channel_levels.user_level(me) < channel_levels.invite) {
          continue;
        }
        auto invited = co_await servers::invite_to_room(*env.client, channel, joiner.user_id);
        if (invited) {
          ++sent;
        } else {
          LOG_DEBUG("welcome {} → {}: {}", joiner.user_id, channel, invited.error().chain_text());
        }
      }
    }
  }
  co_return sent;
}

rt::Task<std::vector<ServerMember>> expire_timeouts(servers::ServerEnv env) {
  std::vector<ServerMember> lifted;
  auto store = servers::local_state(*env.client);
  if (!store) {
    co_return lifted;
  }
  const std::string me = servers::own_user_id(*env.client);
  const std::uint64_t now = state::now_ms(env.clock.system_now());
  for (const std::string& space : joined_servers(*store)) {
    const rooms::RoomLevels levels = rooms::load_room_levels(*store, space);
    if (levels.user_level(me) < levels.power_levels) {
      continue;
    }
    // Names are gathered first and lifted after the walk, so no time-out is lifted while the
    // server's records are being read.
    std::vector<std::string> expired;
    for (const rooms::StateEvent& stored : store->state_events(space, servers::kTimeoutType)) {
      const nlohmann::json& record = *stored;
      const std::string key = json_read::text_at(record, "state_key");
      const auto until = json_read::as_u64(json_read::at(record, "content", "until"));
      // The state key is "u:" followed by the user id, and a bare "u:" names nobody. An end equal
      // to the current time already counts as passed.
      if (!key.starts_with(kMemberPrefix) || key.size() == kMemberPrefix.size() || !until || *until > now) {
        continue;
      }
      // An error and an empty answer are treated alike: the time-out is not lifted in this pass.
      auto honoured = co_await servers::restore_level_when_written(*env.client, *store, space, record);
      if (!honoured || !*honoured) {
        continue;
      }
      expired.push_back(key.substr(kMemberPrefix.size()));
    }
    for (const std::string& user : expired) {
      auto done = co_await servers::lift_timeout(env, space, user);
      if (!done) {
        LOG_WARN("timeout expire {}: {}", user, done.error().chain_text());
        // The failed member stays out of the returned list, and the others are still lifted.
        continue;
      }
      lifted.push_back(ServerMember{space, user});
    }
  }
  co_return lifted;
}

}  // namespace brelk::invite_links
