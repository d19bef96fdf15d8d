#include "platform/shell/page_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brelk::shell {
namespace {

// A step of a page's events: a record ("r1", newest-only), another event ("e1"), or "done" for the page
// having handled the record handed last; and the payloads the page is handed at that step.
struct Step {
  std::string what;
  std::vector<std::string> handed;
};

std::vector<std::string> payloads(const std::vector<PageEvent>& events) {
  std::vector<std::string> out;
  for (const PageEvent& event : events) {
    out.push_back(*event.payload);
  }
  return out;
}

std::vector<std::string> run_step(PageEvents& events, const std::string& what) {
  if (what == "done") {
    return payloads(events.handled());
  }
  const bool record = what.starts_with('r');
  return payloads(events.offer(PageEvent{.name = record ? "update" : "other",
                                         .payload = std::make_shared<const std::string>(what),
                                         .newest_only = record}));
}

TEST(PageEvents, HandsOneRecordAtATimeKeepingOrderAndTheNewest) {
  struct Case {
    std::string_view name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"records one after the other go at once",
       {{"r1", {"r1"}}, {"done", {}}, {"r2", {"r2"}}, {"done", {}}}},
      {"records that come while one is handled: only the newest follows",
       {{"r1", {"r1"}}, {"r2", {}}, {"r3", {}}, {"r4", {}}, {"done", {"r4"}}, {"done", {}}}},
      {"the newest record waits for the one before it, and is never lost",
       {{"r1", {"r1"}}, {"r2", {}}, {"done", {"r2"}}, {"r3", {}}, {"done", {"r3"}}, {"done", {}}}},
      {"other events go at once while nothing waits",
       {{"e1", {"e1"}}, {"r1", {"r1"}}, {"e2", {"e2"}}, {"done", {}}}},
      {"an event after a waiting record waits behind it, and the record it follows is not replaced",
       {{"r1", {"r1"}},
        {"r2", {}},
        {"e1", {}},
        {"r3", {}},
        {"r4", {}},
        {"done", {"r2"}},
        {"done", {"e1", "r4"}},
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

TEST(PageEvents, RecordsOfAnotherEventAreNotReplaced) {
  PageEvents events;
  const auto record = [](std::string name, std::string text) {
    return PageEvent{.name = std::move(name),
                     .payload = std::make_shared<const std::string>(std::move(text)),
                     .newest_only = true};
  };
  EXPECT_EQ(payloads(events.offer(record("a", "a1"))), std::vector<std::string>{"a1"});
  EXPECT_TRUE(events.offer(record("a", "a2")).empty());
  EXPECT_TRUE(events.offer(record("b", "b1")).empty());
  EXPECT_EQ(payloads(events.handled()), std::vector<std::string>{"a2"});
  EXPECT_EQ(payloads(events.handled()), std::vector<std::string>{"b1"});
}

}  // namespace
}  // namespace brelk::shell
