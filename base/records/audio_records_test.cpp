/*
 * Pins the JSON of the audio, settings, call and usage records in the two forms a record can take.
 * write_text keeps the field table's order and prints a float in its short form; to_value builds a
 * JSON object, which sorts its keys and holds floats widened to double. The two sample builders
 * supply filled records with a NaN and some fields left at their defaults, so one comparison
 * covers ordinary values, nulls and defaults. Tests that need other values change their own copy.
 */
#include <gtest/gtest.h>

#include <limits>

#include "base/records/audio_call.h"
#include "base/records/audio_status.h"

namespace brelk::records {
namespace {

// NaN is not equal even to itself, so the tests check it by the written null and not by comparing
// records.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

AudioStatus sample_status() {
  AudioStatus s;
  s.input_running = true;
  s.input_generation = 3;
  s.input_name = "Mic";
  s.output_name = "Out";
  s.output_missing = true;
  s.output_error = "busy";
  s.host = "PulseAudio";
  s.input_rate = 48000;
  s.input_channels = 1;
  s.output_rate = 48000;
  s.echo_active = true;
  s.denoise = "webrtc";
  s.vad = "on";
  // Chosen because 0.1 has no exact binary form and so shows which path wrote it: 0.1 as text,
  // 0.10000000149011612 after widening. Exact values such as 1.5 and 2.25 look the same in both.
  s.microphone_gain_db = 0.1f;
  s.denoise_ms = 1.5f;
  s.denoise_delay_ms = 10.0f;
  s.capture_p99_ms = 2.25f;
  s.capture_max_ms = kNaN;
  s.underruns = 4;
  s.trimmed_ms = 5;
  return s;
}

TEST(AudioStatus, CommandResultKeepsTableOrder) {
  EXPECT_EQ(
      write_text(sample_status()),
      R"({"inputRunning":true,"inputGeneration":3,"outputRunning":false,"inputName":"Mic","outputName":"Out",)"
      R"("inputMissing":false,"outputMissing":true,"inputError":null,"outputError":"busy","host":"PulseAudio",)"
      R"("inputRate":48000,"inputChannels":1,"inputBandHz":0,"inputRaw":false,"outputRate":48000,)"
      R"("echoActive":true,"denoise":"webrtc","vad":"on","microphoneGainDb":0.1,"denoiseMs":1.5,)"
      R"("denoiseLate":0,"denoiseDropped":0,"denoiseDelayMs":10.0,"captureP99Ms":2.25,"captureMaxMs":null,)"
      R"("underruns":4,"trimmedMs":5})");
}

// Order is by byte, not by the field table: `inputRate` comes before `inputRaw` because t sorts
// before w, and `captureMaxMs` moves to the front.
TEST(AudioStatus, InsideAReportKeysAreInByteOrderAndFloatsWidened) {
  EXPECT_EQ(
      dump(to_value(sample_status())),
      R"({"captureMaxMs":null,"captureP99Ms":2.25,"denoise":"webrtc","denoiseDelayMs":10.0,)"
      R"("denoiseDropped":0,"denoiseLate":0,"denoiseMs":1.5,"echoActive":true,"host":"PulseAudio",)"
      R"("inputBandHz":0,"inputChannels":1,"inputError":null,"inputGeneration":3,"inputMissing":false,)"
      R"("inputName":"Mic","inputRate":48000,"inputRaw":false,"inputRunning":true,)"
      R"("microphoneGainDb":0.10000000149011612,"outputError":"busy","outputMissing":true,)"
      R"("outputName":"Out","outputRate":48000,"outputRunning":false,"trimmedMs":5,"underruns":4,"vad":"on"})");
}

TEST(AudioStatus, TheCommandsAnswerEveryKeyButTheChannelCountInTableOrder) {
  // The wrapper takes a whole status and writes the same keys in the same order, leaving out only
  // `inputChannels`, which stood between `inputRate` and `inputBandHz`.
  EXPECT_EQ(
      write_text(AudioStatusAnswer{sample_status()}),
      R"({"inputRunning":true,"inputGeneration":3,"outputRunning":false,"inputName":"Mic","outputName":"Out",)"
      R"("inputMissing":false,"outputMissing":true,"inputError":null,"outputError":"busy","host":"PulseAudio",)"
      R"("inputRate":48000,"inputBandHz":0,"inputRaw":false,"outputRate":48000,)"
      R"("echoActive":true,"denoise":"webrtc","vad":"on","microphoneGainDb":0.1,"denoiseMs":1.5,)"
      R"("denoiseLate":0,"denoiseDropped":0,"denoiseDelayMs":10.0,"captureP99Ms":2.25,"captureMaxMs":null,)"
      R"("underruns":4,"trimmedMs":5})");
  // The other path is checked as well, since the key must be absent there too and not merely null.
  EXPECT_FALSE(to_value(AudioStatusAnswer{sample_status()}).contains("inputChannels"));
}

TEST(AudioDeviceList, EmptyListHoldsTwoEmptyArraysAndTheHost) {
  EXPECT_EQ(write_text(AudioDeviceList{{}, {}, "PulseAudio"}),
            R"({"inputs":[],"outputs":[],"host":"PulseAudio"})");
}

TEST(AudioDeviceList, EntriesInTableOrder) {
  AudioDeviceList list{
      {{"alsa_input.usb", "USB Mic", true, "headset"}}, {{"sink", "Speakers", false, "speaker"}}, "h"};
  EXPECT_EQ(write_text(list),
            R"({"inputs":[{"id":"alsa_input.usb","name":"USB Mic","default":true,"kind":"headset"}],)"
            R"("outputs":[{"id":"sink","name":"Speakers","default":false,"kind":"speaker"}],"host":"h"})");
}

TEST(MicMeter, NonFiniteLevelIsNull) {
  EXPECT_EQ(write_text(MicMeter{kNaN, -12.5f, -50.0f, true, 0.75f}),
            R"({"db":null,"peakDb":-12.5,"threshold":-50.0,"open":true,"speech":0.75})");
  // Infinity has no JSON form either. Negative infinity is what a decibel level gives for total
  // silence, so null is an expected value for the page.
  EXPECT_EQ(write_text(MicMeter{-std::numeric_limits<float>::infinity(), 0.3f, -40.0f, false, 0.0f}),
            R"({"db":null,"peakDb":0.3,"threshold":-40.0,"open":false,"speech":0.0})");
}

TEST(NoiseModeToJson, NamesEveryMode) {
  // The position in this list is the enumerator's numeric value, so the test fails if modes are
  // reordered, even when the names stay the same.
  const char* names[] = {"off", "standard", "classic", "light", "balanced", "ai", "strong"};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(noise_mode_to_json(static_cast<NoiseMode>(i)), names[i]);
}

TEST(AudioSettingsValue, IsWrittenInByteOrderWithTheWidenedThreshold) {
  AudioSettings s;
  s.vad_threshold = 0.1f;
  s.bitrate = VoiceBitrate::kbps48;
  s.input_raw = Policy::off;
  // The bitrate is written as a plain number, 48, while the policy and the noise mode are written
  // by name. A key that is a prefix of another sorts first, so `echo` precedes `echoAuto`.
  EXPECT_EQ(
      dump(to_value(s)),
      R"({"agc":true,"bitrate":48,"echo":true,"echoAuto":true,"input":"","inputRaw":"off","inputVolume":100,)"
      R"("noise":"standard","output":"","outputVolume":100,"pttReleaseMs":150,"vadAuto":true,)"
      R"("vadEnabled":true,"vadThreshold":0.10000000149011612})");
  s.vad_threshold = kNaN;
  s.bitrate = VoiceBitrate::kbps192;
  s.input_raw = Policy::auto_;
  auto v = to_value(s);
  EXPECT_TRUE(v["vadThreshold"].is_null());
  EXPECT_EQ(v["bitrate"], 192);
  // The enumerator ends in an underscore because auto is a C++ keyword; the written name has none.
  EXPECT_EQ(v["inputRaw"], "auto");
}

CallStats sample_call() {
  CallStats c;
  // One codec has no target bitrate and the other has one, so a single sample shows both the null
  // and the number, 32000.0.
  c.audio_codecs = {{"send", "audio/opus", 48000, 2, "minptime=10;useinbandfec=1", std::nullopt},
                    {"receive", "audio/opus", 48000, 2, "", 32000.0}};
  c.audio_playout.decoded_samples = 960;
  c.bytes_sent = 1000;
  c.bytes_received = 2000;
  c.rtt_ms = 20;
  c.rtt_now_ms = 25;
  c.loss_pct = 0.1f;
  c.jitter_ms = kNaN;
  c.route = "udp";
  c.network = "wifi";
  c.history = {20, 25};
  return c;
}

TEST(CallStats, IsAValueWithNullsForTheMissingParts) {
  EXPECT_EQ(dump(to_value(sample_call())),
            R"({"audio_codecs":[{"channels":2,"clock_rate":48000,"direction":"send",)"
            R"("fmtp":"minptime=10;useinbandfec=1","mime":"audio/opus","target_bitrate":null},)"
            R"({"channels":2,"clock_rate":48000,"direction":"receive","fmtp":"","mime":"audio/opus",)"
            R"("target_bitrate":32000.0}],"audio_playout":{"concealed_samples":0,"decoded_samples":960,)"
            R"("discarded_packets":0,"inserted_samples":0,"packets_lost":0,"packets_received":0,)"
            R"("removed_samples":0,"silent_concealed_samples":0},"bytes_received":2000,"bytes_sent":1000,)"
            R"("history":[20,25],"jitter_ms":null,"loss_pct":0.10000000149011612,"network":"wifi",)"
            R"("relay_host":null,"relay_proto":null,"route":"udp","rtt_ms":20,"rtt_now_ms":25})");
}

TEST(CallStats, JitterIsWrittenWhenFinite) {
  CallStats c = sample_call();
  // The sample's jitter is NaN, so it is replaced here to show that a finite value is written as a
  // number and not as null.
  c.jitter_ms = 2.5f;
  c.route = "relay";
  c.relay_proto = "tls";
  c.relay_host = "turn.example.org:443";
  auto v = to_value(c);
  EXPECT_EQ(dump(v["jitter_ms"]), "2.5");
  EXPECT_EQ(v["relay_proto"], "tls");
  EXPECT_EQ(v["relay_host"], "turn.example.org:443");
}

TEST(UsageFullAnswer, OutsideACallNetIsNull) {
  // Eight different numbers filled by position, so a key tied to the wrong member shows up as a
  // wrong number in the expected text.
  ResourceUsage u{1, 2, 3, 4, 5, 6, 7, 8};
  // Sorting applies inside nested records too: `framesOut` with 3 comes before `framesSent` with
  // 2, the reverse of their table order.
  EXPECT_EQ(
      dump(to_value(UsageFull{u, std::nullopt, false, AudioCounters{1, 2, 3, 4}})),
      R"({"audio":{"framesIn":1,"framesOut":3,"framesSent":2,"gated":4},"inVoice":false,"net":null,)"
      R"("usage":{"cpu_ms":3,"cpus":8,"pss_kib":2,"rss_kib":1,"threads":4,"ui_cpu_ms":6,"ui_processes":7,)"
      R"("ui_rss_kib":5}})");
  // The same answer during a call: `net` becomes an object, and `inVoice` is passed separately.
  auto in_call = to_value(UsageFull{u, sample_call(), true, AudioCounters{}});
  EXPECT_TRUE(in_call["net"].is_object());
  EXPECT_EQ(in_call["inVoice"], true);
}

TEST(VoiceDiagnostics, VideoSizeIsAlwaysAPair) {
  VoiceDiagnostics d;
  d.frames_rx = 10;
  d.rms = 0.25;
  d.freq_rx = -1;
  d.connected = true;
  d.speakers = {"@a:x"};
  // A present NaN and the empty `video_luma` both end up as null, so the JSON can't tell the two
  // cases apart.
  d.stream_rms = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(
      dump(to_value(d)),
      R"({"connected":true,"decrypt_errors":0,"e2ee_enabled":false,"e2ee_ok_events":0,"frames_rx":10,)"
      R"("frames_tx":0,"freq_rx":-1,"mic_error":false,"missing_key":0,"ptt_presses":0,)"
      R"("remote_participants":0,"rms":0.25,"samples_rx":0,"speakers":["@a:x"],"stream_frames_rx":0,)"
      R"("stream_freq_rx":0,"stream_rms":null,"video_frames_rx":0,"video_luma":null,"video_size":[0,0]})");
}

}  // namespace
}  // namespace brelk::records
