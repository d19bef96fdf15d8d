#pragma once

// Owners of GStreamer references: each gives its reference back when it goes.

#include <gst/gst.h>

#include <memory>

#include "platform/glib/glib_ptr.h"

namespace brelk::mediaroom {

struct GstObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GstMiniObjectUnref {
  template <class T>
  void operator()(T* object) const {
    gst_mini_object_unref(GST_MINI_OBJECT_CAST(object));
  }
};

// One reference to a GstObject or anything derived from it: elements, pads, transceivers, data channels.
template <class T>
using GstObjectPtr = std::unique_ptr<T, GstObjectUnref>;
// One reference to a mini object: caps, buffers, samples, promises.
template <class T>
using GstMiniObjectPtr = std::unique_ptr<T, GstMiniObjectUnref>;
using GstCapsPtr = GstMiniObjectPtr<GstCaps>;
using GstBufferPtr = GstMiniObjectPtr<GstBuffer>;
using GstSamplePtr = GstMiniObjectPtr<GstSample>;
using GstPromisePtr = GstMiniObjectPtr<GstPromise>;
using GstStructurePtr = glib::Owner<GstStructure, gst_structure_free>;

// A reference of its own to an object the caller only borrows (a signal's argument, an element a bin
// holds); null for null. A floating element stays floating: adding it to a bin still takes it over.
template <class T>
GstObjectPtr<T> ref_gst_object(T* borrowed) {
  return GstObjectPtr<T>(borrowed != nullptr ? static_cast<T*>(gst_object_ref(borrowed)) : nullptr);
}

}  // namespace brelk::mediaroom
