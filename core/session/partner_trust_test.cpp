/*
 * Runs the partner watch against scripted answers and a prepared stream of device updates, without
 * a client or a server. Each case fills and closes the stream first, then runs the task to its end
 * and compares who was asked, the resulting `verified_users` and how often a change was reported.
 */
#include "core/session/partner_trust.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>
#include <deque>
#include <map>
#include <vector>

#include "base/runtime/block_on.h"
#include "platform/matrix/encryption.h"

namespace brelk::session {
namespace {

using Answers = std::map<std::string, std::deque<std::optional<bool>>>;

struct TrustCase {
  const char* what;
  std::set<std::string> before;                // verified_users at the start
  Answers answers;                             // each user's answers, in the order they are asked
  std::vector<std::set<std::string>> updates;  // whose keys each keys query asked for
  std::size_t capacity = 8;                    // of the updates' stream: fewer than sent makes the watch lag
  // The order is fixed because partners are kept in a sorted set and asked one after another.
  std::vector<std::string> asked;
  std::set<std::string> after;
  // Counts rounds that changed the set, not users: two users added in one round make 1.
  int changes = 0;
};

TEST(PartnerTrust, AsksEachPartnerAtTheStartAndAgainWhenTheirKeysComeAnew) {
  // In the last case the stream holds one update, so the first of two is lost. The start finds
  // nobody, the lag asks both again and adds ann, and the update still held asks bob and adds him:
  // five questions, two changes.
  const std::vector<TrustCase> cases = {
      {"the start asks every partner",
       {},
       {{"@ann:x", {true}}, {"@bob:x", {false}}},
       {},
       8,
       {"@ann:x", "@bob:x"},
       {"@ann:x"},
       1},
      {"a keys query asks its partners again, and no one else",
       {},
       {{"@ann:x", {true}}, {"@bob:x", {false, true}}},
       {{"@bob:x", "@carol:x"}, {"@dave:x"}},
       8,
       {"@ann:x", "@bob:x", "@bob:x"},
       {"@ann:x", "@bob:x"},
       2},
      {"an answer that cannot be told keeps what was known",
       {"@ann:x"},
       {{"@ann:x", {std::nullopt}}, {"@bob:x", {false}}},
       {},
       8,
       {"@ann:x", "@bob:x"},
       {"@ann:x"},
       0},
      {"a partner no longer vouched for leaves",
       {"@ann:x"},
       {{"@ann:x", {false}}, {"@bob:x", {false}}},
       {},
       8,
       {"@ann:x", "@bob:x"},
       {},
       1},
      {"the account's own new keys ask everyone again",
       {"@ann:x"},
       {{"@ann:x", {true, false}}, {"@bob:x", {false, false}}},
       {{"@me:x"}},
       8,
       {"@ann:x", "@bob:x", "@ann:x", "@bob:x"},
       {},
       1},
      {"missed updates ask everyone again",
       {},
       {{"@ann:x", {false, true}}, {"@bob:x", {false, false, true}}},
       {{"@ann:x"}, {"@bob:x"}},
       1,
       {"@ann:x", "@bob:x", "@ann:x", "@bob:x", "@bob:x"},
       {"@ann:x", "@bob:x"},
       2},
  };
  boost::asio::thread_pool pool(1);
  for (const TrustCase& test : cases) {
    state::Brelk brelk = state::make_brelk();
    // The task has not started, so the lock is free and `try_lock` must succeed.
    brelk->try_lock().value()->verified_users = test.before;
    rt::BroadcastSender<std::shared_ptr<const matrix::DeviceListUpdate>> updates(test.capacity);
    // Subscribed before the sends, since the receiver has to see them or learn that it missed
    // some.
    auto receiver = updates.subscribe();
    for (const auto& queried : test.updates) {
      updates.send(std::make_shared<const matrix::DeviceListUpdate>(
          matrix::DeviceListUpdate{.new_devices = {}, .queried = queried}));
    }
    // Closing keeps what is queued readable; without it the task would wait for more and
    // `block_on` would not return.
    updates.close();

    // A copy, because the cases are const and each question takes an answer off its queue.
    Answers answers = test.answers;
    std::vector<std::string> asked;
    int changes = 0;
    PartnerTrust trust{
        .own_user_id = "@me:x",
        .partners = []() -> rt::Task<std::set<std::string>> {
          co_return std::set<std::string>{"@ann:x", "@bob:x"};
        },
        .vouched = [&](std::string user) -> rt::Task<std::optional<bool>> {
          asked.push_back(user);
          auto& queue = answers[user];
          // A question beyond the script gets no answer but is still recorded, so it shows up as a
          // mismatch in `asked`.
          const std::optional<bool> answer = queue.empty() ? std::nullopt : queue.front();
          if (!queue.empty()) {
            queue.pop_front();
          }
          co_return answer;
        },
        .changed = [&] { ++changes; },
    };
    // The watch reads what was sent and ends with the stream.
    rt::block_on(pool.get_executor(), run_partner_trust_task(brelk, std::move(receiver), std::move(trust)),
                 "trust");
    EXPECT_EQ(asked, test.asked) << test.what;
    EXPECT_EQ(brelk->try_lock().value()->verified_users, test.after) << test.what;
    EXPECT_EQ(changes, test.changes) << test.what;
  }
}

}  // namespace
}  // namespace brelk::session
