/*
 * Checks that ref_object() adds a counted reference and gives it back without touching the
 * floating state.
 */
#include "platform/glib/glib_ptr.h"

#include <gtest/gtest.h>

namespace brelk::glib {
namespace {

TEST(RefObject, AddsAReferenceOfItsOwnAndLeavesAFloatingObjectFloating) {
  // The first type starts with an ordinary reference, the second with a floating one.
  for (const GType type : {G_TYPE_OBJECT, G_TYPE_INITIALLY_UNOWNED}) {
    SCOPED_TRACE(g_type_name(type));
    ObjectPtr<GObject> lender(G_OBJECT(g_object_new(type, nullptr)));
    GObject* lent = lender.get();
    const bool floating = g_object_is_floating(lent) != FALSE;
    EXPECT_EQ(floating, type == G_TYPE_INITIALLY_UNOWNED);
    {
      // The count goes from 1 to 2 here and back to 1 when `held` goes.
      ObjectPtr<GObject> held = ref_object(lent);
      EXPECT_EQ(held.get(), lent);
      EXPECT_EQ(lent->ref_count, 2u);
      EXPECT_EQ(g_object_is_floating(lent) != FALSE, floating);
    }
    EXPECT_EQ(lent->ref_count, 1u);
    EXPECT_EQ(g_object_is_floating(lent) != FALSE, floating);
  }
  EXPECT_EQ(ref_object<GObject>(nullptr), nullptr);
}

}  // namespace
}  // namespace brelk::glib
