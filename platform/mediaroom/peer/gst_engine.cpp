#include "platform/mediaroom/peer/gst_engine.h"

#include <gst/gst.h>

#include <mutex>

#include "base/net/openssl_at_exit.h"
#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {
namespace {

// Before main, so it comes ahead of every use of OpenSSL.
[[maybe_unused]] const bool kOpenSslStateKept = net::keep_openssl_state_at_exit();

}  // namespace

Result<void> ensure_media_engine() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      const glib::ErrorPtr dropped(error);  // the caller says what is missing
      return;
    }
    for (const char* name :
         {"webrtcbin", "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay", "appsrc", "appsink"}) {
      if (!GstObjectPtr<GstElementFactory>(gst_element_factory_find(name))) {
        return;
      }
    }
    // The first DTLS element generates the process-wide certificate (hundreds of milliseconds); one
    // element kept for the life of the process makes it once, here.
    static GstElement* dtls = gst_element_factory_make("dtlsdec", nullptr);
    if (dtls != nullptr) {
      gst_object_ref_sink(dtls);
    }
    ok = true;
  });
  if (!ok) {
    return fail("media: the media engine (GStreamer with webrtcbin and Opus) is not available");
  }
  return {};
}

}  // namespace brelk::mediaroom
