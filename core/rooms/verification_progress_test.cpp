/*
 * Feeds hand-made steps to the progress classes and compares the records that come out. Most
 * expectations are reduced to state names with the reason in brackets, so one list checks order,
 * repeats and leftover reasons together. Separate tests cover the emoji payload and the
 * independence of flows.
 */
#include "core/rooms/verification_progress.h"

#include <gtest/gtest.h>

namespace brelk::rooms {
namespace {

using Phase = VerificationPhase;

// The device is known from the first step on, and the flow id is fixed; a test that needs a second
// flow overwrites it.
VerificationStep step(Phase phase, bool we_started = false) {
  return {.flow_id = "f1",
          .user_id = "@b:x",
          .device_id = "DEV",
          .device_name = "Laptop",
          .phase = phase,
          .we_started = we_started};
}

// The decimals are present either way, as for a comparison that offers numbers but no emoji.
VerificationStep emoji_step(bool with_emoji) {
  VerificationStep keys = step(Phase::keys_exchanged);
  if (with_emoji) {
    keys.emojis = std::vector<std::pair<std::string, std::string>>(7, {"🐶", "Dog"});
  }
  keys.decimals = std::array<std::uint16_t, 3>{1001, 2002, 3003};
  return keys;
}

// The states of the records a flow sends for the steps, with each record's reason when it has one.
std::vector<std::string> states(const std::vector<VerificationStep>& steps) {
  FlowProgress progress;
  std::vector<std::string> out;
  for (const auto& one : steps) {
    for (const auto& record : progress.on_step(one)) {
      // The bracketed reason matters for "emoji" after a failed start: the plain name there proves
      // that the old reason was cleared.
      out.push_back(record.state + (record.reason ? "(" + *record.reason + ")" : ""));
    }
  }
  return out;
}

TEST(FlowProgress, RecordsFollowTheFlowInOrder) {
  VerificationStep cancelled = step(Phase::cancelled);
  cancelled.reason = "m.user";
  VerificationStep start_failed = step(Phase::started, true);
  start_failed.start_failure = "verification: no connection";
  struct Case {
    std::vector<VerificationStep> steps;
    std::vector<std::string> states;
  };
  // Steps that change no state send nothing: `ready` and `started` without a failure add no entry,
  // nor do a second `keys_exchanged` or a second failed start. Steps after "done" are dropped,
  // even a cancellation. A real cancellation after a failed start is told again, since its reason
  // differs although the state name is the same.
  const std::vector<Case> cases{
      {{step(Phase::requested), cancelled}, {"incoming", "cancelled(m.user)"}},
      {{step(Phase::requested, true), step(Phase::ready, true), step(Phase::started, true)}, {"waiting"}},
      {{step(Phase::requested), step(Phase::ready), emoji_step(true), emoji_step(true),
        step(Phase::confirmed), step(Phase::done), cancelled, emoji_step(true)},
       {"incoming", "emoji", "confirmed", "done"}},
      // A failed start is told, and the comparison the other side starts afterwards is still followed.
      {{step(Phase::requested, true), start_failed, start_failed, emoji_step(true), step(Phase::confirmed),
        step(Phase::done)},
       {"waiting", "cancelled(verification: no connection)", "emoji", "confirmed", "done"}},
      {{step(Phase::requested, true), start_failed, cancelled},
       {"waiting", "cancelled(verification: no connection)", "cancelled(m.user)"}},
      // Joined late: the first record still comes first.
      {{emoji_step(true)}, {"incoming", "emoji"}},
  };
  for (const auto& [steps, expected] : cases) {
    EXPECT_EQ(states(steps), expected) << ::testing::PrintToString(expected);
  }
}

TEST(FlowProgress, EmojiRecordCarriesPairsAndDecimals) {
  for (const bool with_emoji : {true, false}) {
    FlowProgress progress;
    // Uses up the first record, so the next step yields exactly one, the "emoji" record.
    progress.on_step(step(Phase::requested));
    auto records = progress.on_step(emoji_step(with_emoji));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].emojis.size(), with_emoji ? 7u : 0u);
    EXPECT_EQ(records[0].decimals, (std::array<std::uint16_t, 3>{1001, 2002, 3003}));
    EXPECT_EQ(records[0].device_id, "DEV");
    EXPECT_EQ(records[0].device_name, "Laptop");
    EXPECT_FALSE(records[0].we_started);
  }
}

TEST(VerificationProgress, EachFlowOnItsOwn) {
  std::vector<std::string> sent;
  VerificationProgress progress(
      [&](const records::VerificationFlow& flow) { sent.push_back(flow.flow_id + ":" + flow.state); });
  VerificationStep other = step(Phase::requested, true);
  other.flow_id = "f2";
  progress.on_step(step(Phase::requested));
  progress.on_step(other);
  // Jumping from `requested` to `done` is accepted; the phases between are not required.
  progress.on_step(step(Phase::done));
  // "f1" has ended, so the repeated request neither restarts it nor adds an entry to `sent`.
  progress.on_step(step(Phase::requested));
  EXPECT_EQ(sent, (std::vector<std::string>{"f1:incoming", "f2:waiting", "f1:done"}));
}

}  // namespace
}  // namespace brelk::rooms
