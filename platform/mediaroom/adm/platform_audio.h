#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "platform/mediaroom/adm/adm_proxy.h"

namespace brelk::mediaroom {

// The built-in effects a call asks of the device module, one byte each from the low byte: echo
// cancellation, noise suppression, gain control, prefer-hardware.
std::uint32_t pack_processing_request(bool echo_cancellation, bool noise_suppression, bool gain_control,
                                      bool prefer_hardware);

// One shared hold on the media engine's devices; the last holder to let go releases them.
class PlatformAdmHandle {
 public:
  explicit PlatformAdmHandle(std::shared_ptr<AdmProxy> proxy) : proxy_(std::move(proxy)) {}
  ~PlatformAdmHandle();
  PlatformAdmHandle(const PlatformAdmHandle&) = delete;
  PlatformAdmHandle& operator=(const PlatformAdmHandle&) = delete;

  // Each switches the devices' own effect to (enable and prefer-hardware) where the devices offer it;
  // where they do not, nothing changes and the answer is success.
  Result<void> set_builtin_aec(bool enable, bool prefer_hardware);
  Result<void> set_builtin_agc(bool enable, bool prefer_hardware);
  Result<void> set_builtin_ns(bool enable, bool prefer_hardware);

  AdmProxy& devices() { return *proxy_; }

 private:
  Result<void> set_builtin(BuiltinEffect effect, bool enable, bool prefer_hardware, const char* failure);

  std::shared_ptr<AdmProxy> proxy_;
};

// Switches the built-in effects as a packed request asks (each on only with prefer-hardware, so the
// media engine's own processing does the work otherwise); refusals are logged, the answer is success.
Result<void> configure_platform_audio_processing(PlatformAdmHandle& handle, std::uint32_t request);

// Hands out the one handle on the media engine's devices: calls that join at once share it, and it
// never outlives its last holder.
class PlatformAudio {
 public:
  explicit PlatformAudio(std::shared_ptr<AdmProxy> proxy) : proxy_(std::move(proxy)) {}

  Result<std::shared_ptr<PlatformAdmHandle>> acquire_platform_audio();

 private:
  std::mutex mutex_;
  std::weak_ptr<PlatformAdmHandle> current_;
  std::shared_ptr<AdmProxy> proxy_;
};

}  // namespace brelk::mediaroom
