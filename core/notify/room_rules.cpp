/*
 * Edits the notification rules as read, change and store, with the edit lock held throughout. Each
 * edit copies the whole rule map out of the application state, alters the copy and hands it to the
 * store step, which writes it to the account data before replacing the map in the state. A failure
 * before that replacement leaves the state's rules as they were.
 */
#include "core/notify/room_rules.h"

#include "base/records/record.h"
#include "platform/matrix/client.h"

namespace brelk::notify {

records::Rule changed_rule(records::Rule rule, const RuleChange& change, std::uint64_t now_ms) {
  if (change.level) {
    rule.level = change.level;
  }
  if (change.suppress_everyone) {
    rule.suppress_everyone = *change.suppress_everyone;
  }
  if (change.mute_minutes) {
    const std::int64_t minutes = *change.mute_minutes;
    if (minutes == 0) {
      rule.muted_until = 0;
    } else if (minutes < 0) {
      rule.muted_until = records::kMutedForever;
    } else {
      // Beyond any real date the mute is as good as for ever; the sum must not wrap.
      const std::uint64_t span = static_cast<std::uint64_t>(minutes);
      // Whole minutes that still fit between now and the largest value. With now_ms 1'000'000, 30
      // minutes give 1'000'000 + 1'800'000 = 2'800'000, while a span at or past the limit becomes
      // for ever before any multiplication could overflow.
      const std::uint64_t limit = (records::kMutedForever - now_ms) / 60'000;
      rule.muted_until = span >= limit ? records::kMutedForever : now_ms + span * 60'000;
    }
  }
  return rule;
}

RoomRules::RoomRules(state::Brelk brelk, state::ShellOutlet& shell, state::Publisher& publisher,
                     rt::Clock& clock)
    : brelk_(std::move(brelk)), shell_(shell), publisher_(publisher), clock_(clock) {}

rt::Task<Result<records::Rule>> RoomRules::set(const std::string& room, RuleChange change) {
  auto editing = co_await editing_.lock();
  auto rooms = co_await current_rules();
  if (!rooms) {
    co_return fail(rooms.error());
  }
  // Indexing adds a default rule for a room that had none; the erase below removes it again when
  // the change leaves it empty.
  auto rule = changed_rule((*rooms)[room], change, state::now_ms(clock_.system_now()));
  if (rule == records::Rule{}) {
    rooms->erase(room);
  } else {
    (*rooms)[room] = rule;
  }
  if (auto stored = co_await store(std::move(*rooms)); !stored) {
    co_return fail(stored.error());
  }
  co_return rule;
}

rt::Task<Result<void>> RoomRules::reset(std::optional<std::string> room) {
  auto editing = co_await editing_.lock();
  auto rooms = co_await current_rules();
  if (!rooms) {
    co_return fail(rooms.error());
  }
  if (room) {
    rooms->erase(*room);
  } else {
    rooms->clear();
  }
  co_return co_await store(std::move(*rooms));
}

rt::Task<Result<RoomRules::Rooms>> RoomRules::current_rules() {
  auto locked = co_await brelk_->lock();
  if (!locked->client) {
    co_return fail("notification rules: not signed in");
  }
  co_return locked->notify_rules.rules();
}

rt::Task<Result<void>> RoomRules::store(Rooms rooms) {
  std::shared_ptr<matrix::Client> client;
  {
    // The client is copied out so that the state lock is not held during the server request. It is
    // checked again because the session may have ended since the rules were read.
    auto locked = co_await brelk_->lock();
    client = locked->client;
  }
  if (!client) {
    co_return fail("notification rules: not signed in");
  }
  // The document takes a copy because the map itself is moved into the state after the write.
  const records::Rules document{.rooms = rooms};
  if (auto written = co_await client->set_account_data(std::string(kRulesType), records::to_value(document));
      !written) {
    co_return fail(std::move(written.error()).context("notification rules: cannot save them"));
  }
  {
    // The rules and the badge change under one lock, which is released before publishing.
    auto locked = co_await brelk_->lock();
    locked->notify_rules = std::move(rooms);
    shell_.update_unread_badge(*locked);
  }
  co_await publisher_.publish();
  co_return Result<void>();
}

}  // namespace brelk::notify
