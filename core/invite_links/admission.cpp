/*
 * Walks the joined spaces, gathers members whose membership is "knock", and invites those whose
 * knock reason carries a key that hashes to the digest stored for the link they name. In each
 * space the knocks come first, then the own power level, and only then the link records, so spaces
 * with nothing to do end early. Knocks, levels and records are read from the local state. An
 * invitation has to succeed before the link's use is counted and the person is reported to the
 * caller.
 */
#include "core/invite_links/admission.h"

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/invite_links/payload.h"
#include "core/rooms/levels.h"
#include "core/servers/membership.h"
#include "core/state/app_state.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::invite_links";

// What the knocking user claims. Nothing in it counts until admitting_link has compared it with
// the space's records.
struct Knock {
  std::string user_id;
  std::string link_id;
  std::string key;
};

// The knock's user and the proof in its reason; none for anything unreadable.
std::optional<Knock> read_knock(const json& event) {
  auto user = json_read::string_at(event, "state_key");
  auto reason = json_read::string_at(event, "content", "reason");
  if (!user || !reason) {
    return std::nullopt;
  }
  // With exceptions turned off, a reason in plain words such as "let me in" parses to a discarded
  // value instead of throwing, and the lookups below then find neither field.
  const json parsed = json::parse(*reason, nullptr, false);
  auto link = json_read::string_at(parsed, "zorv_link");
  auto key = json_read::string_at(parsed, "k");
  if (!link || !key) {
    return std::nullopt;
  }
  return Knock{std::move(*user), std::move(*link), std::move(*key)};
}

// An event can land in one list and not in the other; admitting_link needs a hit in both.
struct SpaceLinks {
  std::vector<InviteLinkState> records;
  std::vector<std::pair<std::string, std::string>> hashes;  // (state key, hash)
};

SpaceLinks read_links(rooms::LocalState& state, const std::string& space_id) {
  SpaceLinks links;
  for (const rooms::StateEvent& stored : state.state_events(space_id, kInviteLinkType)) {
    const nlohmann::json& event = *stored;
    if (auto record = parse_invite_link_state(event)) {
      links.records.push_back(std::move(*record));
    }
    auto key = json_read::string_at(event, "state_key");
    auto hash = json_read::string_at(event, "content", "hash");
    if (key && hash) {
      links.hashes.emplace_back(std::move(*key), std::move(*hash));
    }
  }
  return links;
}

// The record the knock's proof opens, when it still admits.
const InviteLinkState* admitting_link(const SpaceLinks& links, const Knock& knock, std::uint64_t now_ms,
                                      bool may_update_links) {
  // Points into `links.records`, so the result is valid only while the caller keeps that
  // SpaceLinks.
  const InviteLinkState* record = nullptr;
  for (const auto& candidate : links.records) {
    if (candidate.id == knock.link_id) {
      record = &candidate;
      break;
    }
  }
  if (!record) {
    return nullptr;
  }
  const std::string digest = sha256_b64url(knock.key);
  bool proven = false;
  for (const auto& [id, hash] : links.hashes) {
    // Id and digest have to match within one pair, so the key of one link does not open another.
    proven = proven || (id == knock.link_id && hash == digest);
  }
  if (!proven || record->revoked) {
    return nullptr;
  }
  // 0 means no end. The bound is inclusive: a link with expires 5000 is refused once now_ms is
  // 5000.
  if (record->expires != 0 && record->expires <= now_ms) {
    return nullptr;
  }
  // A limited link is honoured only by a client whose level lets it write the count. With max_uses
  // 3, a record at 2 uses passes and one at 3 does not.
  if (record->max_uses != 0 && (record->uses >= record->max_uses || !may_update_links)) {
    return nullptr;
  }
  return record;
}

rt::Task<void> count_use(matrix::Client& client, rooms::LocalState& state, std::string space_id,
                         std::string link_id) {
  auto event = state.state_event(space_id, kInviteLinkType, link_id);
  if (!event) {
    co_return;
  }
  // A state event replaces the previous one whole, so the full content is carried over and only
  // `uses` changes; otherwise the hash and the limits would be lost.
  json content = json_read::object_at(*event, "content");
  const auto uses = json_read::as_u64(json_read::at(content, "uses"));
  // A count of 4 becomes 5; a missing or unreadable one becomes 1.
  content["uses"] = uses ? *uses + 1 : 1;
  const bool retry_rate_limits = false;  // one attempt; a missed count is not tried again
  (void)co_await client.send_state(std::move(space_id), kInviteLinkType, std::move(link_id),
                                   std::move(content), retry_rate_limits);
}

}  // namespace

std::vector<std::string> joined_servers(rooms::StoreState& store) {
  std::vector<std::string> spaces = store.joined_rooms();
  std::erase_if(spaces, [&store](const std::string& room) { return !rooms::room_is_space(store, room); });
  return spaces;
}

rt::Task<std::vector<ServerMember>> admit_link_knocks(servers::ServerEnv env) {
  std::vector<ServerMember> admitted;
  auto store = servers::local_state(*env.client);
  if (!store) {
    co_return admitted;
  }
  // Taken once, so every knock of the sweep is judged against the same moment.
  const std::uint64_t now = state::now_ms(env.clock.system_now());
  const std::string me = servers::own_user_id(*env.client);
  for (const std::string& space : joined_servers(*store)) {
    std::vector<Knock> knocks;
    bool any_knock = false;
    for (const rooms::StateEvent& stored : store->state_events(space, servers::kMemberType)) {
      const nlohmann::json& member = *stored;
      if (json_read::text_at(member, "content", "membership") != "knock") {
        continue;
      }
      // Set before the reason is read: a space whose knocks are all unreadable still passes on to
      // the level check, then has nobody to admit.
      any_knock = true;
      if (auto knock = read_knock(member)) {
        knocks.push_back(std::move(*knock));
      }
    }
    if (!any_knock) {
      continue;
    }
    const rooms::RoomLevels levels = rooms::load_room_levels(*store, space);
    const std::int64_t own = levels.user_level(me);
    if (own < levels.invite) {
      continue;
    }
    // Inviting and writing link records are separate rights. A member with only the first still
    // admits people, but just for links without a use limit.
    const bool may_update_links = own >= levels.invite_link;
    const SpaceLinks links = read_links(*store, space);
    for (const Knock& knock : knocks) {
      const InviteLinkState* link = admitting_link(links, knock, now, may_update_links);
      if (!link) {
        continue;
      }
      auto invited = co_await servers::invite_to_server(env, space, knock.user_id);
      if (!invited) {
        LOG_WARN("invite link {}: {}: {}", link->id, knock.user_id, invited.error().chain_text());
        continue;
      }
      LOG_INFO("invite link {}: {} let into {}", link->id, knock.user_id, space);
      // Uses of unlimited links are counted too, when the level allows it.
      if (may_update_links) {
        co_await count_use(*env.client, *store, space, link->id);
      }
      admitted.push_back(ServerMember{space, knock.user_id});
    }
  }
  co_return admitted;
}

}  // namespace brelk::invite_links
