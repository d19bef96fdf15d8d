/*
 * Keeps `verified_users` in step with the direct-chat partners the account vouches for.
 * `spawn_partner_trust_task` ties the hooks of a `PartnerTrust` to the client and the state and
 * starts the watch, which asks about every partner and then waits for device updates that call for
 * asking again. `settle` does the asking and the writing, and its result decides whether the page
 * is told. The state lock is not held while an answer is awaited.
 */
#include "core/session/partner_trust.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "base/log/log.h"
#include "core/snapshot/dm_rooms.h"
#include "platform/matrix/encryption.h"

namespace brelk::session {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::live";

// Asks about each user and writes the answers that came; true when the set changed.
rt::Task<bool> settle(state::Brelk& brelk, const PartnerTrust& trust, std::set<std::string> users) {
  // Answers are gathered before the lock is taken, so a slow lookup holds nobody up. A user
  // without an answer gets no entry and keeps their standing.
  std::map<std::string, bool> answers;
  for (const std::string& user : users) {
    if (auto vouched = co_await trust.vouched(user)) {
      answers[user] = *vouched;
    }
  }
  auto locked = co_await brelk->lock();
  bool changed = false;
  for (const auto& [user, vouched] : answers) {
    // Insert and erase tell whether the set really changed: a yes for a user already in it, or a
    // no for one outside it, counts as nothing.
    changed |= vouched ? locked->verified_users.insert(user).second : locked->verified_users.erase(user) > 0;
  }
  co_return changed;
}

}  // namespace

rt::Task<void> run_partner_trust_task(state::Brelk brelk, matrix::DeviceUpdateReceiver updates,
                                      PartnerTrust trust) {
  // Every partner at the start, and again after missed updates or a change of the own keys.
  for (;;) {
    if (co_await settle(brelk, trust, co_await trust.partners())) {
      trust.changed();
    }
    // The next keys query names whose keys changed; partners among them are asked again.
    for (;;) {
      auto item = co_await updates.receive();
      if (std::holds_alternative<rt::BroadcastClosed>(item)) {
        co_return;
      }
      if (std::holds_alternative<rt::Lagged<std::shared_ptr<const matrix::DeviceListUpdate>>>(item)) {
        LOG_WARN("trust: device updates skipped, every partner is asked again");
        // Leaves the inner loop only: the outer one asks every partner, then reads on from the
        // same receiver.
        break;
      }
      const auto& update = std::get<std::shared_ptr<const matrix::DeviceListUpdate>>(item);
      if (update->queried.contains(trust.own_user_id)) {
        break;
      }
      std::set<std::string> partners = co_await trust.partners();
      std::set<std::string> due;
      // Both inputs must be sorted, as sets are: partners {ann, bob} and queried {bob, carol}
      // leave {bob}.
      std::ranges::set_intersection(partners, update->queried, std::inserter(due, due.end()));
      if (!due.empty() && co_await settle(brelk, trust, due)) {
        trust.changed();
      }
    }
  }
}

rt::TaskHandle spawn_partner_trust_task(state::SessionTasks& tasks, state::Brelk brelk,
                                        const std::shared_ptr<matrix::Client>& client,
                                        state::Publisher& publisher) {
  auto encryption = matrix::device_encryption(client);
  if (!encryption) {
    return {};
  }
  // Held weakly so the watch does not keep the encryption alive; once it is gone, `vouched` has no
  // answer.
  std::weak_ptr<matrix::Encryption> weak = encryption;
  PartnerTrust trust{
      .own_user_id = client->user_id().value_or(""),
      .partners = [brelk]() -> rt::Task<std::set<std::string>> {
        std::shared_ptr<snapshot::AccountSource> account;
        {
          // The lock covers only the pointer's copy, which keeps the account alive while its rooms
          // are read.
          auto locked = co_await brelk->lock();
          account = locked->account;
        }
        std::set<std::string> partners;
        if (account) {
          for (const rooms::DmRoomEntry& entry : snapshot::dm_room_state(*account, account->invites())) {
            partners.insert(entry.partner);
          }
        }
        co_return partners;
      },
      .vouched = [weak](std::string user_id) -> rt::Task<std::optional<bool>> {
        auto live = weak.lock();
        if (!live) {
          co_return std::nullopt;
        }
        auto verified = co_await live->user_is_verified(user_id);
        if (!verified) {
          LOG_INFO("trust: {} not told: {}", user_id, verified.error().chain_text());
          co_return std::nullopt;
        }
        co_return *verified;
      },
      .changed = [&publisher] { publisher.request(); },
  };
  // Subscribing before the task runs lets updates that arrive during the first round wait in the
  // receiver. `publisher` is captured by reference and must outlive the task.
  return tasks.spawn(
      run_partner_trust_task(std::move(brelk), encryption->subscribe_device_updates(), std::move(trust)),
      "partner trust");
}

}  // namespace brelk::session
