/*
 * Follows one element's reference count from creation through joining and leaving a bin, to show
 * that ref_gst_object adds a reference without sinking the floating one, and that null gives null.
 */
#include "platform/mediaroom/gst/gst_ptr.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

TEST(RefGstObject, AddsAReferenceOfItsOwnAndTheBinStillTakesTheFloatingOneOver) {
  gst_init(nullptr, nullptr);
  GstObjectPtr<GstElement> bin(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr))));
  GstElement* element = gst_element_factory_make("identity", nullptr);
  ASSERT_NE(element, nullptr);
  GstObjectPtr<GstElement> held = ref_gst_object(element);
  EXPECT_EQ(held.get(), element);
  EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(element), 2);
  EXPECT_TRUE(g_object_is_floating(element));

  ASSERT_TRUE(gst_bin_add(GST_BIN(bin.get()), element));
  EXPECT_FALSE(g_object_is_floating(element));
  // Still 2, not 3: the bin turned the floating reference into its own, and `held` has the other.
  EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(element), 2);
  gst_bin_remove(GST_BIN(bin.get()), element);
  EXPECT_EQ(GST_OBJECT_REFCOUNT_VALUE(element), 1);  // ours, given back when `held` goes

  EXPECT_EQ(ref_gst_object<GstElement>(nullptr), nullptr);
}

}  // namespace
}  // namespace brelk::mediaroom
