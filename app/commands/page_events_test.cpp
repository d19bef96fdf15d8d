#include "app/commands/page_events.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace brelk::commands {
namespace {

template <records::PageEvent... E>
std::vector<std::string> names_of(records::EventList<E...>) {
  return {std::string(E::name)...};
}

// The page's `Events` has one key per event: a name listed twice would hide one of its payloads.
TEST(PageEvents, EachIsListedOnceUnderTheBridgeScheme) {
  const auto names = names_of(PageEvents{});
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const auto& name : names) {
    EXPECT_TRUE(name.starts_with("brelk://")) << name;
  }
}

}  // namespace
}  // namespace brelk::commands
