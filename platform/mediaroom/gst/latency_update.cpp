#include "platform/mediaroom/gst/latency_update.h"

#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {
namespace {

// The outermost bin above `element`, or null when it is in none.
GstObjectPtr<GstObject> top_bin_of(GstElement* element) {
  GstObjectPtr<GstObject> top;
  for (GstObject* parent = gst_object_get_parent(GST_OBJECT(element)); parent != nullptr;
       parent = gst_object_get_parent(top.get())) {
    top.reset(parent);
  }
  return top;
}

void recalculate(GstElement* element, gpointer) {
  if (const auto top = top_bin_of(element); top && GST_IS_BIN(top.get()))
    gst_bin_recalculate_latency(GST_BIN(top.get()));
}

}  // namespace

void recalculate_latency_soon(GstElement* element) {
  gst_element_call_async(element, &recalculate, nullptr, nullptr);
}

}  // namespace brelk::mediaroom
