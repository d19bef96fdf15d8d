/*
 * Shares one counted hold on the device module among callers and switches the module's built-in
 * effects. The first request acquires the devices, turns on recording and playout and applies the
 * starting effects; later ones get the same handle while someone keeps it. Dropping the last
 * reference runs the handle's destructor, which gives the hold back.
 */
#include "platform/mediaroom/adm/platform_audio.h"

#include "base/log/log.h"

namespace brelk::mediaroom {

namespace {

constexpr std::string_view kLogTarget = "brelk_mediaroom::adm";

// The processing every handle starts with: the software effects on, the devices' own off.
const std::uint32_t kHandleProcessing = pack_processing_request(true, true, true, false);

bool request_flag(std::uint32_t request, int byte) {
  // Any nonzero byte counts as set: for 0x00010101, bytes 0 to 2 give true and byte 3 gives false.
  return ((request >> (8 * byte)) & 0xFFU) != 0;
}

}  // namespace

// Each flag becomes 0 or 1 in its own byte, so (true, true, true, false) packs to 1 + 256 + 65536
// = 0x00010101. The order must match the byte numbers read in configure_platform_audio_processing.
std::uint32_t pack_processing_request(bool echo_cancellation, bool noise_suppression, bool gain_control,
                                      bool prefer_hardware) {
  return static_cast<std::uint32_t>(echo_cancellation) |
         (static_cast<std::uint32_t>(noise_suppression) << 8) |
         (static_cast<std::uint32_t>(gain_control) << 16) |
         (static_cast<std::uint32_t>(prefer_hardware) << 24);
}

PlatformAdmHandle::~PlatformAdmHandle() {
  LOG_DEBUG("PlatformAdmHandle dropped - releasing Platform ADM");
  // The track is taken out before the release, because the module may have other users and keep
  // recording.
  proxy_->set_recording_track(nullptr);
  proxy_->release_platform_adm();
  LOG_INFO("PlatformAdmHandle: released Platform ADM (ref_count now: {})", proxy_->platform_adm_ref_count());
}

Result<void> PlatformAdmHandle::set_builtin(BuiltinEffect effect, bool enable, bool prefer_hardware,
                                            const char* failure) {
  if (!proxy_->builtin_available(effect)) {
    return {};
  }
  // Enabling without preferring hardware switches the effect off, leaving the work to software.
  if (!proxy_->set_builtin(effect, enable && prefer_hardware)) {
    return fail(failure);
  }
  return {};
}

Result<void> PlatformAdmHandle::set_builtin_aec(bool enable, bool prefer_hardware) {
  return set_builtin(BuiltinEffect::echo_cancellation, enable, prefer_hardware, "enable_builtin_aec failed");
}

Result<void> PlatformAdmHandle::set_builtin_agc(bool enable, bool prefer_hardware) {
  return set_builtin(BuiltinEffect::gain_control, enable, prefer_hardware, "enable_builtin_agc failed");
}

Result<void> PlatformAdmHandle::set_builtin_ns(bool enable, bool prefer_hardware) {
  return set_builtin(BuiltinEffect::noise_suppression, enable, prefer_hardware, "enable_builtin_ns failed");
}

Result<void> configure_platform_audio_processing(PlatformAdmHandle& handle, std::uint32_t request) {
  const bool aec = request_flag(request, 0);
  const bool ns = request_flag(request, 1);
  const bool agc = request_flag(request, 2);
  const bool prefer_hw = request_flag(request, 3);
  auto& devices = handle.devices();
  const auto apply = [&](BuiltinEffect effect, bool value, std::string_view name) {
    // Each effect is tried on its own, so a refusal of one is logged and does not keep the others
    // from being set.
    if (devices.builtin_available(effect) && !devices.set_builtin(effect, value)) {
      LOG_WARN("enable_builtin_{}({}) failed", name, value);
    }
  };
  apply(BuiltinEffect::echo_cancellation, prefer_hw && aec, "aec");
  apply(BuiltinEffect::gain_control, prefer_hw && agc, "agc");
  apply(BuiltinEffect::noise_suppression, prefer_hw && ns, "ns");
  LOG_INFO("Audio processing configured: AEC={}, AGC={}, NS={}, prefer_hw={}", aec, agc, ns, prefer_hw);
  return {};
}

Result<std::shared_ptr<PlatformAdmHandle>> PlatformAudio::acquire_platform_audio() {
  // Held to the end, so that two callers arriving together cannot both find no handle and acquire
  // the devices twice.
  std::lock_guard lock(mutex_);
  if (auto live = current_.lock()) {
    LOG_DEBUG("PlatformAudio: reusing existing handle (ref_count: {})", proxy_->platform_adm_ref_count());
    return live;
  }
  LOG_DEBUG("PlatformAudio: creating new handle");
  if (!proxy_->acquire_platform_adm()) {
    LOG_ERROR("PlatformAudio: failed to acquire Platform ADM");
    return fail("the media engine's audio devices could not be acquired");
  }
  LOG_INFO("PlatformAudio: acquired Platform ADM (ref_count: {})", proxy_->platform_adm_ref_count());
  proxy_->enable_recording(true);
  LOG_INFO("PlatformAudio: enabled ADM recording for microphone capture");
  proxy_->enable_playout(true);
  LOG_INFO("PlatformAudio: enabled ADM playout for platform speakers");
  LOG_INFO("PlatformAudio: {} recording devices, {} playout devices", proxy_->recording_devices().size(),
           proxy_->playout_devices().size());
  // From here the handle's destructor pairs with the acquisition above, on every way out.
  auto handle = std::make_shared<PlatformAdmHandle>(proxy_);
  // Only a weak reference is kept; a strong one would hold the devices open after the last caller
  // has left.
  current_ = handle;
  if (auto configured = configure_platform_audio_processing(*handle, kHandleProcessing); !configured) {
    LOG_WARN("PlatformAudio: failed to configure audio processing: {}", configured.error().chain_text());
  }
  return handle;
}

}  // namespace brelk::mediaroom
