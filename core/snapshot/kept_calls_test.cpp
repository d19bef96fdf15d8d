/*
 * Runs two builds on one KeptCalls with a change between them, then compares the second table with
 * one from a KeptCalls that has nothing kept. Equal users show that the result is right, and the
 * growth of rooms_worked_out() shows how much work it took. The ids_ list decides the path:
 * passing the same shared list again lets the kept table see its rooms as made of the same object,
 * while a new list with equal ids makes it compare the ids.
 */
#include "core/snapshot/kept_calls.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/snapshot/case_name.h"
#include "core/snapshot/fake_account.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

constexpr std::uint64_t kNow = 1'000'000;

// `user`'s membership in the call of `room`, written at `created` and lasting `lifetime` ms.
void join_call(testing::FakeAccount& account, const std::string& room, const std::string& user,
               std::uint64_t created, std::uint64_t lifetime) {
  // The device is fixed, so a later write for the same user in the room lands on the same state
  // key.
  const std::string key = rooms::call_member_state_key(user, "DEV");
  account.put_event(
      room, std::string(rooms::kCallMemberType), key,
      {{"sender", user},
       {"state_key", key},
       {"content",
        {{"application", "m.call"}, {"device_id", "DEV"}, {"created_ts", created}, {"expires", lifetime}}}});
}

// The call rooms as a build lists them: anew from objects of their own when `ids` is a new list.
KeptCalls::Rooms call_rooms(const std::shared_ptr<const std::vector<std::string>>& ids) {
  // The lambda holds its own reference to the list, so the pointers it gives out stay good for as
  // long as it lives.
  return {.made_of = {ids}, .list = [ids] {
            std::vector<const std::string*> out;
            for (const std::string& id : *ids) {
              out.push_back(&id);
            }
            return out;
          }};
}

// A change between two builds, and how many rooms' members are worked out again for it (the fake account
// keeps no reading, so every room looked at is worked out).
struct CallChange {
  const char* what;
  std::function<void(testing::FakeAccount&, std::vector<std::string>& ids)> change;
  std::uint64_t worked_out = 0;
  std::uint64_t later = 0;  // ms that pass before the build
  bool relisted = false;    // the build lists the same rooms from objects of its own
};

void PrintTo(const CallChange& change, std::ostream* out) {
  *out << change.what;
}

class KeptCallsTest : public ::testing::TestWithParam<CallChange> {
 protected:
  // `!o:x` exists but is in no list of ids, for the case of a write outside the call rooms.
  void SetUp() override {
    for (const char* room : {"!a:x", "!b:x", "!c:x", "!o:x"}) {
      account_.add_room(room);
    }
    join_call(account_, "!a:x", "@ann:x", kNow, 60'000);
    // The shortest membership, which sets the end of the common span: 5,000 ms later it still
    // stands, 20,000 ms later it is over.
    join_call(account_, "!b:x", "@bob:x", kNow, 10'000);
  }

  std::shared_ptr<const rooms::CallMembershipTable> table(KeptCalls& kept,
                                                          const std::vector<std::string>& ids,
                                                          std::uint64_t now_ms, bool relisted = false) {
    // Reuses the last list while the ids are equal, unless the case asks for new objects.
    if (ids_ == nullptr || *ids_ != ids || relisted) {
      ids_ = std::make_shared<const std::vector<std::string>>(ids);
    }
    return kept.table(account_, call_rooms(ids_), now_ms);
  }

  testing::FakeAccount account_{"@me:x"};
  std::shared_ptr<const std::vector<std::string>> ids_;
};

TEST_P(KeptCallsTest, OnlyTheRoomsWrittenOrWhoseTimeCameAreWorkedOutAgainAsAFreshTableShowsThem) {
  std::vector<std::string> ids = {"!a:x", "!b:x", "!c:x"};
  KeptCalls kept;
  const auto before = table(kept, ids, kNow);
  ASSERT_EQ(before->members("!b:x", {}).users, std::vector<std::string>{"@bob:x"});
  const std::uint64_t worked = kept.rooms_worked_out();
  GetParam().change(account_, ids);
  const std::uint64_t now = kNow + GetParam().later;
  const auto after = table(kept, ids, now, GetParam().relisted);
  KeptCalls fresh;
  // Uses the list that the call above just set, so both tables cover the same rooms at the same
  // time.
  const auto expected = fresh.table(account_, call_rooms(ids_), now);
  for (const char* room : {"!a:x", "!b:x", "!c:x", "!d:x", "!o:x"}) {
    EXPECT_EQ(after->members(room, {}).users, expected->members(room, {}).users) << room;
  }
  EXPECT_EQ(kept.rooms_worked_out() - worked, GetParam().worked_out);
}

// The counts follow the path taken. A write to one listed room costs 1, even when the list is a
// new object with equal ids. Once the time leaves the span, all 3 rooms are looked at. A fourth
// room makes the ids differ, so all 4 are.
INSTANTIATE_TEST_SUITE_P(
    EachInput, KeptCallsTest,
    ::testing::Values(
        CallChange{"nothing", [](testing::FakeAccount&, auto&) {}},
        CallChange{"a room outside the list written",
                   [](testing::FakeAccount& a, auto&) { join_call(a, "!o:x", "@oz:x", kNow, 60'000); }},
        CallChange{"a room joined",
                   [](testing::FakeAccount& a, auto&) { join_call(a, "!c:x", "@cat:x", kNow, 60'000); }, 1},
        CallChange{"a room left",
                   [](testing::FakeAccount& a, auto&) {
                     a.put_event("!a:x", std::string(rooms::kCallMemberType),
                                 rooms::call_member_state_key("@ann:x", "DEV"), json::object());
                   },
                   1},
        CallChange{"a room joined and the rooms listed anew",
                   [](testing::FakeAccount& a, auto&) { join_call(a, "!c:x", "@cat:x", kNow, 60'000); }, 1, 0,
                   true},
        CallChange{"the time within every membership", [](testing::FakeAccount&, auto&) {}, 0, 5'000},
        CallChange{"a membership's time over", [](testing::FakeAccount&, auto&) {}, 3, 20'000},
        CallChange{"a room added to the list",
                   [](testing::FakeAccount& a, std::vector<std::string>& ids) {
                     a.add_room("!d:x");
                     join_call(a, "!d:x", "@dan:x", kNow, 60'000);
                     ids.push_back("!d:x");
                   },
                   4}),
    testing::CaseName{});

}  // namespace
}  // namespace brelk::snapshot
