#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/error/error.h"

namespace brelk::audio_engine {

// Mono 16-bit rate conversion (speexdsp's resampler). Keeps its filter state between calls, so a stream
// is converted without seams.
class Resampler {
 public:
  static Result<Resampler> create(std::uint32_t from_rate, std::uint32_t to_rate);
  Resampler(Resampler&&) noexcept;
  Resampler& operator=(Resampler&&) noexcept;
  ~Resampler();

  // Converts all of `in`; writes at most out.size() samples and returns how many.
  std::size_t process(std::span<const std::int16_t> in, std::span<std::int16_t> out);

 private:
  struct State;
  explicit Resampler(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A resampler between two rates, or none when they are equal; refuses a rate below 100 Hz or no
// channels (`what` names the stream in the error), where a 10 ms block would hold no sample.
Result<std::optional<Resampler>> stream_resampler(std::string_view what, std::uint32_t rate,
                                                  std::uint16_t channels, std::uint32_t from,
                                                  std::uint32_t to);

}  // namespace brelk::audio_engine
