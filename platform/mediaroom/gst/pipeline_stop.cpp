/*
 * Stops a pipeline in three steps: pad probes first cut off what could start SCTP tasks again,
 * then the pipeline goes to NULL, then elements still running are stopped individually. Each step
 * finds its elements by a recursive walk with a predicate and holds references to them while it
 * works. The probes stay on the pads afterwards.
 */
#include "platform/mediaroom/gst/pipeline_stop.h"

#include <string_view>
#include <vector>

#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {
namespace {

// The elements of `bin`, nested ones included, that `wanted` picks.
template <class Pick>
std::vector<GstObjectPtr<GstElement>> elements_of(GstBin* bin, Pick wanted) {
  std::vector<GstObjectPtr<GstElement>> found;
  GstIterator* elements = gst_bin_iterate_recurse(bin);
  GValue item = G_VALUE_INIT;
  for (bool more = true; more;) {
    switch (gst_iterator_next(elements, &item)) {
      case GST_ITERATOR_OK: {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (wanted(element))
          found.push_back(ref_gst_object(element));
        g_value_reset(&item);
        break;
      }
      case GST_ITERATOR_RESYNC:
        // After a resync the walk begins again, so `wanted` may be asked about the same element
        // twice and earlier finds must go.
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

// Compares the factory's name because an element's own name can be chosen freely; an element
// without a factory matches nothing.
bool made_by(GstElement* element, std::string_view factory_name) {
  GstElementFactory* factory = gst_element_get_factory(element);
  return factory != nullptr && std::string_view(gst_plugin_feature_get_name(factory)) == factory_name;
}

bool is_sctp_decoder(GstElement* element) {
  return made_by(element, "sctpdec");
}

bool is_sctp_encoder(GstElement* element) {
  return made_by(element, "sctpenc");
}

// READY counts as running too: anything but NULL does.
bool is_running(GstElement* element) {
  GstState current = GST_STATE_NULL;
  gst_element_get_state(element, &current, nullptr, 0);
  return current != GST_STATE_NULL;
}

// Upstream sees a dropped buffer as a successful push, so the sender gets no flow error.
GstPadProbeReturn drop(GstPad*, GstPadProbeInfo*, gpointer) {
  return GST_PAD_PROBE_DROP;
}

void shut_input(GstElement* element) {
  const GstObjectPtr<GstPad> sink(gst_element_get_static_pad(element, "sink"));
  if (!sink)
    return;
  gst_pad_add_probe(sink.get(),
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    &drop, nullptr, nullptr);
  // A packet already being decoded holds the stream lock until it is done.
  GST_PAD_STREAM_LOCK(sink.get());
  // Taking the lock serves only as a wait. The probe has to be in place first, or another packet
  // could enter between the wait and the probe.
  GST_PAD_STREAM_UNLOCK(sink.get());
}

GstPadProbeReturn drop_restarts(GstPad*, GstPadProbeInfo* info, gpointer) {
  // The probe is installed for event types only, so the info surely carries an event here.
  switch (GST_EVENT_TYPE(gst_pad_probe_info_get_event(info))) {
    case GST_EVENT_RECONFIGURE:
    case GST_EVENT_FLUSH_STOP:
      return GST_PAD_PROBE_DROP;
    default:
      return GST_PAD_PROBE_PASS;
  }
}

// The SCTP encoder starts its output task again on either event, even once it has stopped it on its
// way down, and that task then waits for packets for good.
void shut_restarts(GstElement* encoder) {
  const GstObjectPtr<GstPad> src(gst_element_get_static_pad(encoder, "src"));
  if (!src)
    return;
  // Flush events need their own flag: the upstream event type alone does not cover them.
  gst_pad_add_probe(
      src.get(),
      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
      &drop_restarts, nullptr, nullptr);
}

}  // namespace

void stop_pipeline(GstElement* pipeline) {
  // Both kinds of probe must be in place before the state change, since the restarts they prevent
  // happen while it runs.
  for (const auto& decoder : elements_of(GST_BIN(pipeline), &is_sctp_decoder))
    shut_input(decoder.get());
  for (const auto& encoder : elements_of(GST_BIN(pipeline), &is_sctp_encoder))
    shut_restarts(encoder.get());
  gst_element_set_state(pipeline, GST_STATE_NULL);
  // A fresh walk, as elements may have started during the state change. Setting each one directly
  // also works on a locked element, which ignores only its parent's changes.
  for (const auto& element : elements_of(GST_BIN(pipeline), &is_running))
    gst_element_set_state(element.get(), GST_STATE_NULL);
}

}  // namespace brelk::mediaroom
