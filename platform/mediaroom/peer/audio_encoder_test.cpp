/*
 * Measures the delay of the audio encoder by sending a tone after silence through a whole
 * GStreamer chain and finding where it comes out. The chain encodes, packs into RTP, unpacks and
 * decodes, so the result is what a receiver would hear. Input and output share one sample rate, so
 * an index in the decoded samples compares directly with one in the input.
 */
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <vector>

#include "platform/mediaroom/peer/gst_elements.h"

namespace brelk::mediaroom {
namespace {

// 10 ms at 48 kHz.
constexpr std::size_t kFrame = 480;
constexpr std::size_t kToneFrom = 4800;  // after 100 ms of silence

// Voice through the audio encoder and back, as a receiver decodes it from RTP packets; every decoded
// sample in order.
std::vector<std::int16_t> round_trip(const std::vector<std::int16_t>& voice) {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = make_element("appsrc");
  GstElement* encoder = make_audio_encoder(64000, false);
  GstElement* payloader = make_element("rtpopuspay");
  GstElement* depayloader = make_element("rtpopusdepay");
  GstElement* decoder = make_element("opusdec");
  GstElement* sink = make_element("appsink");
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the empty result stops the caller at its size check.
  EXPECT_TRUE(source && encoder && payloader && depayloader && decoder && sink);
  if (!source || !encoder || !payloader || !depayloader || !decoder || !sink)
    return {};
  const GstCapsPtr raw(
      gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"));
  g_object_set(source, "caps", raw.get(), "format", GST_FORMAT_TIME, nullptr);
  // Without sync the sink hands samples over as soon as they are decoded, not at their play-out
  // time.
  g_object_set(sink, "caps", raw.get(), "sync", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, encoder, payloader, depayloader, decoder, sink, nullptr);
  EXPECT_TRUE(gst_element_link_many(source, encoder, payloader, depayloader, decoder, sink, nullptr));
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Only whole frames are pushed; the test's 24000 samples make exactly 50.
  for (std::size_t at = 0; at + kFrame <= voice.size(); at += kFrame) {
    GstBuffer* buffer = gst_buffer_new_memdup(voice.data() + at, kFrame * sizeof(std::int16_t));
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(at, GST_SECOND, 48000);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(kFrame, GST_SECOND, 48000);
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
  }
  // The end of stream makes the pull below return null once all samples are out; without it the
  // loop would wait forever.
  gst_app_src_end_of_stream(GST_APP_SRC(source));
  std::vector<std::int16_t> decoded;
  while (const GstSamplePtr sample{gst_app_sink_pull_sample(GST_APP_SINK(sink))}) {
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
      decoded.insert(decoded.end(), samples, samples + map.size / sizeof(std::int16_t));
      gst_buffer_unmap(buffer, &map);
    }
  }
  // An element must be in the NULL state before its last reference goes.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return decoded;
}

std::optional<std::size_t> first_loud(const std::vector<std::int16_t>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A quarter of the tone's 12000 peak, which the input itself reaches at its third sample after
    // the start, so the threshold adds almost nothing to the measured delay.
    if (std::abs(samples[i]) > 3000)
      return i;
  }
  return std::nullopt;
}

// What the encoder adds before a sound reaches the ear: its 10 ms frames wait for no more than themselves,
// and the low-delay mode looks 2.5 ms ahead where the speech modes look 6.5 ms.
TEST(AudioEncoder, DelaysTheSoundByNoMoreThanItsShortLookAhead) {
  gst_init(nullptr, nullptr);
  std::vector<std::int16_t> voice(48000 / 2, 0);
  // Sample 4800 falls on a whole number of cycles (80), so the tone starts from zero without a
  // click.
  for (std::size_t i = kToneFrom; i < voice.size(); ++i)
    voice[i] = static_cast<std::int16_t>(
        12000 * std::sin(2 * std::numbers::pi * 800 * static_cast<double>(i) / 48000));
  const auto decoded = round_trip(voice);
  ASSERT_GE(decoded.size(), kToneFrom + kFrame);
  const auto heard = first_loud(decoded);
  ASSERT_TRUE(heard.has_value());
  EXPECT_GE(*heard, kToneFrom);
  // 3 ms is 144 samples: room for a look-ahead of 2.5 ms (120 samples), but not for one of 6.5 ms
  // (312).
  EXPECT_LE(*heard - kToneFrom, 48000u * 3 / 1000) << "samples of delay";
}

}  // namespace
}  // namespace brelk::mediaroom
