/*
 * Sends mono 48 kHz samples through an Opus encoder and straight into a decoder, one 20 ms frame
 * at a time. The input is padded with silence so that the codec's delay can be cut from the front
 * and the result still has as many samples as the input. Any codec error ends the call with a
 * message holding the Opus code.
 */
#include "core/audio/opus_round_trip.h"

#include <opus/opus.h>

#include <algorithm>
#include <memory>
#include <string>

namespace brelk::audio_engine {
namespace {

constexpr int kFrame = 960;  // 20 ms
constexpr int kMaxPacket = 1500;

struct EncoderDeleter {
  void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};
struct DecoderDeleter {
  void operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }
};

}  // namespace

Result<std::vector<std::int16_t>> opus_round_trip(std::span<const std::int16_t> samples,
                                                  std::int32_t bitrate) {
  int err = 0;
  std::unique_ptr<OpusEncoder, EncoderDeleter> enc(
      opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err));
  if (!enc || err != OPUS_OK) {
    return fail("Opus encoder: " + std::to_string(err));
  }
  std::unique_ptr<OpusDecoder, DecoderDeleter> dec(opus_decoder_create(48000, 1, &err));
  if (!dec || err != OPUS_OK) {
    return fail("Opus decoder: " + std::to_string(err));
  }
  // Each setting takes one integer, so a single loop can apply them all and name the request that
  // failed.
  const std::pair<int, int> requests[] = {{OPUS_SET_BITRATE_REQUEST, bitrate},
                                          {OPUS_SET_COMPLEXITY_REQUEST, 9},
                                          {OPUS_SET_INBAND_FEC_REQUEST, 1},
                                          {OPUS_SET_DTX_REQUEST, 0},
                                          {OPUS_SET_MAX_BANDWIDTH_REQUEST, OPUS_BANDWIDTH_FULLBAND}};
  for (auto [request, value] : requests) {
    if (int r = opus_encoder_ctl(enc.get(), request, value); r != OPUS_OK) {
      return fail("Opus setting " + std::to_string(request) + ": " + std::to_string(r));
    }
  }
  opus_int32 lookahead = 0;
  // The delay is in samples. A negative value is refused because it is cast to an unsigned size
  // below.
  if (int r = opus_encoder_ctl(enc.get(), OPUS_GET_LOOKAHEAD(&lookahead)); r != OPUS_OK || lookahead < 0) {
    return fail("Opus delay: " + std::to_string(r));
  }
  std::size_t n = samples.size();
  // Rounds input plus delay up to whole frames and adds one more. With 960 samples and a delay of
  // 312, 3191 / 960 gives 3 frames, or 2880 samples, enough for the 1272 needed.
  std::size_t frames = (n + static_cast<std::size_t>(lookahead) + kFrame + kFrame - 1) / kFrame;
  std::vector<std::int16_t> decoded;
  decoded.reserve(frames * kFrame);
  std::vector<std::int16_t> input(kFrame);
  std::vector<unsigned char> packet(kMaxPacket);
  std::vector<std::int16_t> output(kFrame);
  for (std::size_t k = 0; k < frames; ++k) {
    // Clears the previous frame, so a short last piece and the frames after the input end in
    // silence instead of old samples.
    std::fill(input.begin(), input.end(), 0);
    std::size_t from = k * kFrame;
    if (from < n) {
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(from),
                  std::min<std::size_t>(kFrame, n - from), input.begin());
    }
    // Encoder and decoder carry state from frame to frame, so packets are made and decoded in
    // order.
    opus_int32 bytes = opus_encode(enc.get(), input.data(), kFrame, packet.data(), kMaxPacket);
    if (bytes < 0) {
      return fail("Opus encode: " + std::to_string(bytes));
    }
    // The final 0 asks for normal decoding rather than recovery from FEC data, as each packet
    // arrives.
    int got = opus_decode(dec.get(), packet.data(), bytes, output.data(), kFrame, 0);
    if (got < 0) {
      return fail("Opus decode: " + std::to_string(got));
    }
    decoded.insert(decoded.end(), output.begin(), output.begin() + got);
  }
  auto start = decoded.begin() + lookahead;
  // Exactly `n` samples after the delay, so output sample i lines up with input sample i. Empty
  // input gives an empty result.
  return std::vector<std::int16_t>(start, start + static_cast<std::ptrdiff_t>(n));
}

}  // namespace brelk::audio_engine
