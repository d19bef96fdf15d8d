/*
 * Checks that kept_assembly reads again only the rooms that were written and makes a new value
 * only when a room's value changed. An account that counts its reads stands behind a MemoAccount,
 * and each build makes a new MemoAccount over the same KeptReads, so whatever is reused between
 * builds comes from there. The assembled string shows the values, and comparing the returned
 * pointers shows whether the assembly itself was kept.
 */
#include "core/snapshot/kept_assembly.h"

#include <gtest/gtest.h>

#include "core/snapshot/case_name.h"
#include "core/snapshot/fake_account.h"
#include "core/snapshot/memo_account.h"

namespace brelk::snapshot {
namespace {

using testing::FakeAccount;

// Counts what the builds ask of it.
class CountingAccount final : public FakeAccount {
 public:
  CountingAccount() : FakeAccount("@me:x") {}
  Result<std::vector<MemberFacts>> members(const std::string& id,
                                           const std::vector<std::string>& memberships) override {
    // Counted before the read, so a read that fails counts too.
    ++members_read[id];
    return FakeAccount::members(id, memberships);
  }
  std::vector<std::string> joined_rooms() override {
    ++lists_read;
    return FakeAccount::joined_rooms();
  }
  std::map<std::string, int> members_read;
  int lists_read = 0;
};

// The first member's name; a failed read is not kept.
Result<std::string> read_name(AccountSource& source, const std::string& room_id) {
  auto members = source.members(room_id, {"join"});
  if (!members) {
    return fail(members.error());
  }
  // A room without members and a first member without a name both give an empty string, which is a
  // value and not a failure.
  return members->empty() ? "" : members->front().display_name.value_or("");
}

using Name = std::shared_ptr<const Result<std::string>>;

Name room_name(AccountSource& source, const std::string& room_id, bool& failed, const std::string&) {
  auto name = rooms::kept_shared<&read_name>(source, room_id);
  // Only ever raises the flag, so a room that reads well can't clear what another room's failure
  // set.
  failed = failed || !*name;
  return name;
}

std::string joined_names(const std::vector<std::string>&, const std::vector<Name>& names) {
  std::string all;
  for (const Name& name : names) {
    // A failed room shows as `?`: a, b and a failed c give `a,b,?,`.
    all += name->value_or("?") + ",";
  }
  return all;
}

class KeptAssemblyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* id : {"!a:x", "!b:x", "!c:x"}) {
      // The name is the letter after the `!`, so `!a:x` has a member named `a`.
      account_->add_room(id).members = {{"@me:x", std::string(id).substr(1, 1)}};
    }
  }

  // One build's assembly, and the rooms whose members it read.
  std::shared_ptr<const std::string> build(std::map<std::string, int>* read = nullptr) {
    // The member counts start at zero for each build, while lists_read runs on, so a test compares
    // it with an earlier reading.
    account_->members_read.clear();
    MemoAccount source(account_, kept_);
    auto made = kept_assembly<&room_name, &joined_names>(source);
    if (read != nullptr) {
      *read = account_->members_read;
    }
    return made;
  }

  std::shared_ptr<CountingAccount> account_ = std::make_shared<CountingAccount>();
  KeptReads kept_;
};

TEST_F(KeptAssemblyTest, ABuildAfterNoWriteReadsNoRoomAndNotTheList) {
  std::map<std::string, int> read;
  const auto first = build(&read);
  EXPECT_EQ(*first, "a,b,c,");
  EXPECT_EQ(read.size(), 3u);
  const int lists = account_->lists_read;
  // Shared pointers compare by address, so this asks for the same object and not just an equal
  // string.
  EXPECT_EQ(build(&read), first);
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(account_->lists_read, lists) << "the joined list is read again though nothing was written";
}

// Each write: what the build after it reads, and what it assembles.
struct WriteCase {
  const char* what;
  std::function<void(CountingAccount&)> write;
  std::map<std::string, int> read;
  const char* assembled;  // null: kept as it was
};

class KeptAssemblyWriteTest : public KeptAssemblyTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(KeptAssemblyWriteTest, ReadsTheWrittenRoomsAloneAndAssemblesOnlyForAChange) {
  const auto first = build();
  GetParam().write(*account_);
  std::map<std::string, int> read;
  const auto after = build(&read);
  EXPECT_EQ(read, GetParam().read);
  if (GetParam().assembled == nullptr) {
    EXPECT_EQ(after, first);
  } else {
    EXPECT_EQ(*after, GetParam().assembled);
  }
  KeptReads nothing_kept;  // a build that keeps nothing makes the same
  MemoAccount source(account_, nothing_kept);
  const auto fresh = kept_assembly<&room_name, &joined_names>(source);
  EXPECT_EQ(*fresh, *after);
}

// The first case touches a room without changing its name: the room is read once, its value comes
// out equal and the old assembly stands. In the last case the new room is the only one read,
// though the joined list has changed too.
INSTANTIATE_TEST_SUITE_P(EachWrite, KeptAssemblyWriteTest,
                         ::testing::Values(WriteCase{"no change of the value",
                                                     [](CountingAccount& a) { a.touch("!b:x"); },
                                                     {{"!b:x", 1}},
                                                     nullptr},
                                           WriteCase{"a value changed",
                                                     [](CountingAccount& a) {
                                                       a.fake_room("!b:x").members[0].display_name = "B";
                                                       a.touch("!b:x");
                                                     },
                                                     {{"!b:x", 1}},
                                                     "a,B,c,"},
                                           WriteCase{"a new room",
                                                     [](CountingAccount& a) {
                                                       a.add_room("!d:x").members = {{"@me:x", "d"}};
                                                     },
                                                     {{"!d:x", 1}},
                                                     "a,b,c,d,"}),
                         testing::CaseName{});

// A value to be read again makes the next build read every room; then the kept one stands again.
TEST_F(KeptAssemblyTest, AFailedValueIsReadAgainByTheNextBuild) {
  account_->fake_room("!c:x").member_read_fails = true;
  account_->touch("!c:x");
  EXPECT_EQ(*build(), "a,b,?,");
  std::map<std::string, int> read;
  // No touch follows the repair, so nothing but the earlier failure makes the next build read the
  // room again.
  account_->fake_room("!c:x").member_read_fails = false;
  EXPECT_EQ(*build(&read), "a,b,c,") << "the failed value was kept";
  // The good build before this one is kept in turn, so nothing is read here.
  const auto kept = build(&read);
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(*kept, "a,b,c,");
}

}  // namespace
}  // namespace brelk::snapshot
