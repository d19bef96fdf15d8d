/*
 * Converts mono 16-bit sound between rates through a speexdsp handle kept inside State.
 * stream_resampler is the checked way in: it refuses unusable formats, skips conversion between
 * equal rates and otherwise relies on Resampler::create. The handle carries filter history between
 * calls, so each stream needs its own Resampler, fed in order.
 */
#include "core/audio/resampler.h"

#include <speex/speex_resampler.h>

#include <string>

namespace brelk::audio_engine {

struct Resampler::State {
  SpeexResamplerState* handle = nullptr;
  ~State() {
    if (handle != nullptr) {
      speex_resampler_destroy(handle);
    }
  }
};

// Quality 5 of 10: speexdsp's own default for voice, far below a frame's budget in CPU.
constexpr int kQuality = 5;

Result<Resampler> Resampler::create(std::uint32_t from_rate, std::uint32_t to_rate) {
  int err = 0;
  auto state = std::make_unique<State>();
  // The handle goes into State before the check, so State's destructor frees it on the error path
  // too.
  state->handle = speex_resampler_init(1, from_rate, to_rate, kQuality, &err);
  if (state->handle == nullptr || err != RESAMPLER_ERR_SUCCESS) {
    return fail("resampler " + std::to_string(from_rate) + " Hz -> " + std::to_string(to_rate) +
                " Hz: " + speex_resampler_strerror(err));
  }
  return Resampler(std::move(state));
}

Resampler::Resampler(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because destroying the unique_ptr needs the complete State. A moved-from
// Resampler holds no state and must not be asked to process.
Resampler::Resampler(Resampler&&) noexcept = default;
Resampler& Resampler::operator=(Resampler&&) noexcept = default;
Resampler::~Resampler() = default;

// speexdsp overwrites both lengths with the samples it read and wrote. Only the written count is
// returned, so `out` must have room for the whole converted block.
std::size_t Resampler::process(std::span<const std::int16_t> in, std::span<std::int16_t> out) {
  auto in_len = static_cast<spx_uint32_t>(in.size());
  auto out_len = static_cast<spx_uint32_t>(out.size());
  speex_resampler_process_int(state_->handle, 0, in.data(), &in_len, out.data(), &out_len);
  return out_len;
}

Result<std::optional<Resampler>> stream_resampler(std::string_view what, std::uint32_t rate,
                                                  std::uint16_t channels, std::uint32_t from,
                                                  std::uint32_t to) {
  if (rate < 100 || channels == 0) {
    return fail(std::string(what) + " " + std::to_string(rate) + " Hz × " + std::to_string(channels) +
                " ch cannot be cut into 10 ms blocks");
  }
  if (from == to) {
    // An empty optional is a success meaning that samples pass through unconverted, distinct from
    // the failures around it.
    return std::optional<Resampler>();
  }
  auto made = Resampler::create(from, to);
  if (!made) {
    return fail(made.error());
  }
  return std::optional<Resampler>(std::move(*made));
}

}  // namespace brelk::audio_engine
