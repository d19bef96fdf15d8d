#include "base/own/shared.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace brelk {
namespace {

struct Part {
  virtual ~Part() = default;
  int value = 7;
};
struct Special final : Part {};

struct Bundle {
  Shared<Part> part;
};

TEST(Shared, AnEmptyPointerIsRefusedWhereTheHandleIsMade) {
  EXPECT_THROW(Shared<Part>(std::shared_ptr<Part>()), std::invalid_argument);
  static_assert(!std::is_default_constructible_v<Shared<Part>>);
  static_assert(!std::is_default_constructible_v<Bundle>, "a bundle cannot leave the part out");
  static_assert(!std::is_constructible_v<Shared<Part>, std::nullptr_t>);
}

TEST(Shared, SharesItsOwnerAndStaysUsableAfterAMove) {
  auto owner = std::make_shared<Special>();
  Bundle bundle{.part = owner};
  EXPECT_EQ(bundle.part.get(), owner.get());
  EXPECT_EQ(bundle.part->value, 7);

  Shared<Part> moved = std::move(bundle.part);
  EXPECT_EQ(bundle.part.get(), owner.get());
  std::shared_ptr<Part> back = moved;
  EXPECT_EQ(back.get(), owner.get());
  EXPECT_EQ(owner.use_count(), 4);
}

}  // namespace
}  // namespace brelk
