#include "platform/shell/page_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/records/record_parts.h"

namespace brelk::shell {
namespace {

// A step of a page's events: a record ("r1", merged), another event ("e1"), or "done" for the page having
// handled the record handed last; and the payloads the page is handed at that step, records by the keys
// they carry (record n carries the key "rn" and the revision n).
struct Step {
  std::string what;
  std::vector<std::string> handed;
};

std::string record_text(const std::string& what) {
  return "{\"" + what + "\":true,\"rev\":" + what.substr(1) + "}";
}

// A record handed is told by its keys but for the revision, joined by "+"; each key the revision of the
// newest record merged into it.
std::string told(const std::string& payload) {
  const auto members = records::object_members(payload);
  if (!members) {
    return payload;
  }
  std::string keys;
  std::string revision;
  for (const auto& [key, value] : *members) {
    if (key == "\"rev\"") {
      revision = value;
    } else {
      keys += (keys.empty() ? "" : "+") + std::string(key.substr(1, key.size() - 2));
    }
  }
  EXPECT_EQ(keys.substr(keys.rfind('r') + 1), revision) << payload;
  return keys;
}

std::vector<std::string> payloads(const std::vector<PageEvent>& events) {
  std::vector<std::string> out;
  for (const PageEvent& event : events) {
    out.push_back(event.merged ? told(*event.payload) : *event.payload);
  }
  return out;
}

std::vector<std::string> run_step(PageEvents& events, const std::string& what) {
  if (what == "done") {
    return payloads(events.handled());
  }
  const bool record = what.starts_with('r');
  return payloads(events.offer(
      PageEvent{.name = record ? "update" : "other",
                .payload = std::make_shared<const std::string>(record ? record_text(what) : what),
                .merged = record}));
}

TEST(PageEvents, HandsOneRecordAtATimeKeepingOrderAndMergingWhatWaits) {
  struct Case {
    std::string_view name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"records one after the other go at once",
       {{"r1", {"r1"}}, {"done", {}}, {"r2", {"r2"}}, {"done", {}}}},
      {"records that come while one is handled follow as one record of all their keys",
       {{"r1", {"r1"}}, {"r2", {}}, {"r3", {}}, {"r4", {}}, {"done", {"r2+r3+r4"}}, {"done", {}}}},
      {"the newest record waits for the one before it, and is never lost",
       {{"r1", {"r1"}}, {"r2", {}}, {"done", {"r2"}}, {"r3", {}}, {"done", {"r3"}}, {"done", {}}}},
      {"other events go at once while nothing waits",
       {{"e1", {"e1"}}, {"r1", {"r1"}}, {"e2", {"e2"}}, {"done", {}}}},
      {"an event after a waiting record waits behind it, and the record it follows is not merged",
       {{"r1", {"r1"}},
        {"r2", {}},
        {"e1", {}},
        {"r3", {}},
        {"r4", {}},
        {"done", {"r2"}},
        {"done", {"e1", "r3+r4"}},
        {"done", {}}}},
      {"what follows a released record waits for that record",
       {{"r1", {"r1"}},
        {"r2", {}},
        {"e1", {}},
        {"r3", {}},
        {"e2", {}},
        {"done", {"r2"}},
        {"done", {"e1", "r3"}},
        {"done", {"e2"}},
        {"e3", {"e3"}}}},
  };
  for (const auto& [name, steps] : cases) {
    PageEvents events;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(run_step(events, steps[i].what), steps[i].handed)
          << name << ", step " << i << " " << steps[i].what;
    }
  }
}

TEST(PageEvents, RecordsOfAnotherEventAreNotMerged) {
  PageEvents events;
  const auto record = [](std::string name, std::string what) {
    return PageEvent{.name = std::move(name),
                     .payload = std::make_shared<const std::string>(record_text(what)),
                     .merged = true};
  };
  EXPECT_EQ(payloads(events.offer(record("a", "r1"))), std::vector<std::string>{"r1"});
  EXPECT_TRUE(events.offer(record("a", "r2")).empty());
  EXPECT_TRUE(events.offer(record("b", "r3")).empty());
  EXPECT_EQ(payloads(events.handled()), std::vector<std::string>{"r2"});
  EXPECT_EQ(payloads(events.handled()), std::vector<std::string>{"r3"});
}

// A key both records carry takes the newer value; a text that is no object is not merged but waits as it is.
TEST(PageEvents, AWaitingRecordTakesTheNewerValueOfAKeyBothCarry) {
  PageEvents events;
  const auto record = [](std::string text) {
    return PageEvent{
        .name = "update", .payload = std::make_shared<const std::string>(std::move(text)), .merged = true};
  };
  EXPECT_EQ(events.offer(record(R"({"a":1,"rev":1})")).size(), 1U);
  EXPECT_TRUE(events.offer(record(R"({"a":[1,{"b":"}"}],"c":"x","rev":2})")).empty());
  EXPECT_TRUE(events.offer(record(R"({"a":{"d":"\"]"},"rev":3})")).empty());
  EXPECT_TRUE(events.offer(record("not a record")).empty());
  const std::vector<PageEvent> handed = events.handled();
  ASSERT_EQ(handed.size(), 1U);
  EXPECT_EQ(*handed[0].payload, R"({"a":{"d":"\"]"},"c":"x","rev":3})");
  const std::vector<PageEvent> next = events.handled();
  ASSERT_EQ(next.size(), 1U);
  EXPECT_EQ(*next[0].payload, "not a record");
}

}  // namespace
}  // namespace brelk::shell
