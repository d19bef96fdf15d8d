#pragma once

// Owners of GLib references and allocations: each gives back what it holds when it goes, so a C call's
// result is released on every path. Shared by the platform libraries built on GLib (GStreamer, GTK).

#include <glib-object.h>

#include <memory>

namespace brelk::glib {

// The deleter that hands a pointer to `release`, the library's own unref or free function.
template <auto release>
struct Release {
  template <class T>
  void operator()(T* held) const {
    release(held);
  }
};

// Owns what a C call returned, released by `release`; `T` may be opaque.
template <class T, auto release>
using Owner = std::unique_ptr<T, Release<release>>;

// One reference to a GObject (or anything derived from one).
template <class T>
using ObjectPtr = Owner<T, g_object_unref>;
using CharPtr = Owner<gchar, g_free>;
using StrvPtr = Owner<gchar*, g_strfreev>;
using ErrorPtr = Owner<GError, g_error_free>;
using BytesPtr = Owner<GBytes, g_bytes_unref>;
using VariantPtr = Owner<GVariant, g_variant_unref>;

// A reference of its own to an object the caller only borrows (a signal's argument, a field of
// another object); null for null. A floating reference stays floating.
template <class T>
ObjectPtr<T> ref_object(T* borrowed) {
  return ObjectPtr<T>(borrowed != nullptr ? static_cast<T*>(g_object_ref(borrowed)) : nullptr);
}

}  // namespace brelk::glib
