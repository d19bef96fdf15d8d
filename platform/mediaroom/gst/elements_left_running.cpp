/*
 * Walks a bin recursively, gathers a reference to each element whose current state is not NULL,
 * and sets those to NULL one by one. The walk is finished before the first state change, so
 * stopping an element cannot disturb the iterator.
 */
#include "platform/mediaroom/gst/elements_left_running.h"

#include <vector>

#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {
namespace {

// The elements of `bin`, nested ones included, that are not in NULL.
std::vector<GstObjectPtr<GstElement>> running_elements(GstBin* bin) {
  std::vector<GstObjectPtr<GstElement>> found;
  GstIterator* elements = gst_bin_iterate_recurse(bin);
  GValue item = G_VALUE_INIT;
  for (bool more = true; more;) {
    switch (gst_iterator_next(elements, &item)) {
      case GST_ITERATOR_OK: {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstState current = GST_STATE_NULL;
        // With a timeout of 0 this reads the current state without waiting for a pending change.
        gst_element_get_state(element, &current, nullptr, 0);
        if (current != GST_STATE_NULL)
          found.push_back(ref_gst_object(element));
        g_value_reset(&item);
        break;
      }
      case GST_ITERATOR_RESYNC:
        // The bin's contents changed during the walk, which now starts over; keeping earlier finds
        // would list them twice.
        found.clear();
        gst_iterator_resync(elements);
        break;
      default:
        more = false;
        break;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
  return found;
}

}  // namespace

void stop_elements_left_running(GstBin* stopped) {
  for (const auto& element : running_elements(stopped))
    gst_element_set_state(element.get(), GST_STATE_NULL);
}

}  // namespace brelk::mediaroom
