#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/rooms/levels.h"
#include "core/snapshot/account_source.h"
#include "core/snapshot/kept_in_order.h"
#include "core/snapshot/server_entry.h"

// The community keys of each server record: description, avatar, creators, levels, roles, mode, assets
// and moderation state, all read from the space's state in the local store.
namespace brelk::snapshot {

struct ServerRecordInputs {
  std::optional<std::string> link_service_user;  // left out of `roles`
  std::uint64_t now_ms = 0;                      // time-outs running until later than this
};

// Members above level 0, without the invite-link service account.
nlohmann::json member_levels_json(const std::map<std::string, std::int64_t>& users,
                                  const std::optional<std::string>& link_service_user);

// The levels members need for the moderation actions, from an m.room.power_levels content.
nlohmann::json thresholds_json(const nlohmann::json& content);

// Each server's community keys as a build made them, kept while its space's reads and the link service stay
// and until its first running time-out ends: a build reads again only the spaces written since the build
// before. One build at a time uses it; a build that finds it in use makes every server's keys.
class KeptServerRecords {
 public:
  KeptServerRecords() = default;
  KeptServerRecords(const KeptServerRecords&) = delete;
  KeptServerRecords& operator=(const KeptServerRecords&) = delete;

  void forget();
  // Servers whose keys were made rather than kept.
  std::uint64_t made() const;

 private:
  friend void add_server_records(AccountSource&, const ServerRecordInputs&, std::vector<ServerEntry>&,
                                 KeptServerRecords&);

  struct Kept {
    std::shared_ptr<const void> reading{};  // what they are made of, as the kept reads hold it
    std::shared_ptr<const void> ends{};
    std::optional<std::string> link_service_user{};
    std::uint64_t until = 0;  // the first running time-out ends then
    std::shared_ptr<const KeptFields> fields{};
    std::uint64_t build = 0;
    // The server's listed keys as that build had them: each server has its own, so the same keys are the
    // same server, found without comparing ids.
    std::shared_ptr<const KeptFields> listed{};
  };

  mutable std::mutex mutex_;
  KeptInOrder<Kept> servers_;  // by server id
  AccountSource::BuildStamp last_{};
  std::uint64_t builds_ = 0;
  std::uint64_t made_ = 0;
};

// Completes every server of `servers` whose id is a room the store knows, for the account's own user;
// others stay as they are. Its keys come from `kept` while what they are made of stays.
void add_server_records(AccountSource& source, const ServerRecordInputs& inputs,
                        std::vector<ServerEntry>& servers, KeptServerRecords& kept);

}  // namespace brelk::snapshot
