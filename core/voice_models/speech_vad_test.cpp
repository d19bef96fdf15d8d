/*
 * Drives the speech detector with synthetic frames through four situations: no embedded model, a
 * model that loads, the RNNoise-only switch, and embedded text that cannot be loaded. Each test
 * builds its own slot and, where it needs the outcome, calls load() itself, so the assertions need
 * no sleeping or polling.
 */
#include "core/voice_models/speech_vad.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/text/base64.h"
#include "core/voice_models/model_test_support.h"
#include "core/voice_models/test_signals.h"

namespace brelk::voice_models {
namespace {

using audio_engine::Frame;

std::string embedded_text(const std::vector<std::uint8_t>& onnx) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // With room for the worst case, a single deflate call with Z_FINISH completes the stream; the
  // buffer is then cut to total_out.
  std::vector<std::uint8_t> gz(deflateBound(&z, onnx.size()));
  z.next_in = const_cast<Bytef*>(onnx.data());
  z.avail_in = static_cast<uInt>(onnx.size());
  z.next_out = gz.data();
  z.avail_out = static_cast<uInt>(gz.size());
  deflate(&z, Z_FINISH);
  gz.resize(z.total_out);
  deflateEnd(&z);
  std::string text = base64::encode_padded(gz);
  std::string lines;
  // The text is broken into lines of 76 characters, so the loader has to accept newlines inside
  // the base64.
  for (std::size_t at = 0; at < text.size(); at += 76) {
    lines += text.substr(at, 76) + "\n";
  }
  return lines;
}

// Samples after the last whole frame are dropped.
std::vector<Frame> frames_of(const std::vector<float>& signal) {
  std::vector<Frame> frames(signal.size() / kFrame);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (std::size_t i = 0; i < kFrame; ++i) {
      frames[f][i] = audio_engine::round_to_i16(signal[f * kFrame + i]);
    }
  }
  return frames;
}

TEST(SpeechVadTest, WithoutAModelRnnoiseGivesTheProbability) {
  auto slot = speech_model_slot(opencv_engine(), std::nullopt);
  slot->load();
  SpeechVad vad(slot, false);
  float voiced_max = 0;
  for (const Frame& f : frames_of(test_signals::voiced(1.0, 0.3))) {
    auto p = vad.detect(f);
    EXPECT_FALSE(p.model_result);
    voiced_max = std::max(voiced_max, p.p);
  }
  EXPECT_GT(voiced_max, 0.8F);
  // After speech the probability decays by 0.7 per frame at the least (RNNoise's own delay adds a
  // couple of frames).
  Frame silence{};
  float previous = vad.detect(silence).p;
  for (int n = 0; n < 10; ++n) {
    float p = vad.detect(silence).p;
    EXPECT_GE(p, previous * 0.7F - 1e-6F);
    previous = p;
  }
  // From at most 1.0, seven decays by 0.7 give about 0.08, so ten frames leave three spare for
  // RNNoise's delay.
  EXPECT_LT(previous, 0.1F);
  EXPECT_FALSE(vad.model_serves());
}

TEST(SpeechVadTest, TheLoadedModelServesWithinFourFrames) {
  auto slot = speech_model_slot(opencv_engine(), embedded_text(test_models::bytes("vad.onnx")));
  SpeechVad vad(slot, false);
  Frame quiet{};
  vad.detect(quiet);  // starts the load and drops whole blocks meanwhile
  slot->load();       // what the background thread does, here on the test thread
  ASSERT_TRUE(std::holds_alternative<SpeechModelSlot::Loaded>(slot->read()));
  int frames_to_result = 0;
  for (const Frame& f : frames_of(test_signals::voiced(0.2, 0.3))) {
    ++frames_to_result;
    auto p = vad.detect(f);
    if (p.model_result) {
      EXPECT_GE(p.p, 0.0F);
      EXPECT_LE(p.p, 1.0F);
      break;
    }
  }
  // A 32 ms block spans 3.2 frames of 10 ms, so the fourth frame completes one.
  EXPECT_LE(frames_to_result, 4);
  EXPECT_TRUE(vad.model_serves());
}

TEST(SpeechVadTest, RnnoiseOnlyNeverLoadsTheModel) {
  auto slot = speech_model_slot(opencv_engine(), embedded_text(test_models::bytes("vad.onnx")));
  SpeechVad vad(slot, true);
  for (const Frame& f : frames_of(test_signals::voiced(0.3, 0.3))) {
    EXPECT_FALSE(vad.detect(f).model_result);
  }
  EXPECT_TRUE(std::holds_alternative<NotLoaded>(slot->read()));
}

TEST(SpeechVadTest, ACorruptEmbeddedModelFailsTheSlotOnce) {
  // The first text fails as base64; the second decodes and unzips, but its four bytes are no ONNX
  // model.
  for (std::string text : {std::string("not base64 at all!"), embedded_text({1, 2, 3, 4})}) {
    auto slot = speech_model_slot(opencv_engine(), text);
    slot->load();
    EXPECT_TRUE(std::holds_alternative<std::string>(slot->read()));
    SpeechVad vad(slot, false);
    Frame f{};
    EXPECT_FALSE(vad.detect(f).model_result);
  }
}

}  // namespace
}  // namespace brelk::voice_models
