/*
 * Pins how the BRELK_* readers turn raw strings into settings: which spellings they accept, where
 * they limit a value and where they fall back to a default. A case installs a guard that replaces
 * the environment, then calls a reader, so the guard must be alive at the moment of the read. The
 * last test covers the cached path, where a guard matters only for the first read in the process.
 */
#include "core/voice_processing/env_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/voice_processing/test_environment.h"

namespace brelk::voice_processing {
namespace {

using testing_support::environment;

TEST(ProcessingEnvironment, OnUnlessExactlyOff) {
  for (std::string name : {"BRELK_ECHO_BYPASS", "BRELK_DFN_NORMALIZE", "BRELK_DFN_VAD"}) {
    // Picks the reader by variable name; a name added to the list without its own branch would
    // silently test read_dfn_normalize().
    auto read = [&] {
      return name == "BRELK_ECHO_BYPASS" ? read_echo_bypass()
             : name == "BRELK_DFN_VAD"   ? read_dfn_vad()
                                         : read_dfn_normalize();
    };
    // Near misses of the word: neither case nor a trailing blank is forgiven.
    for (std::string value : {"", "0", "no", "OFF", "off ", "\xff"}) {
      auto env = environment({{name, value}});
      EXPECT_TRUE(read()) << name << "=" << value;
    }
    {
      auto env = environment({});
      EXPECT_TRUE(read()) << name << " unset";
    }
    auto env = environment({{name, "off"}});
    EXPECT_FALSE(read()) << name;
  }
}

TEST(ProcessingEnvironment, DfnThresholds) {
  struct Case {
    std::optional<std::string> value;
    DfnThresholds expected;
  };
  // Entries are trimmed, and those that do not parse, NaN included, are dropped before counting;
  // exactly three must remain. So "-10, x, 30, 20" still works, while two or four numbers give all
  // three defaults.
  for (const auto& c : std::vector<Case>{{std::nullopt, {-15, 35, 35}},
                                         {"-10, 30, 20", {-10, 30, 20}},
                                         {" -10 ,30,20 ", {-10, 30, 20}},
                                         {"-10, 30", {-15, 35, 35}},
                                         {"-10, 30, 20, 5", {-15, 35, 35}},
                                         {"-10, x, 30, 20", {-10, 30, 20}},
                                         {"-10, nan, 30, 20", {-10, 30, 20}}}) {
    auto env = c.value ? environment({{"BRELK_DFN_THRESH", *c.value}}) : environment({});
    EXPECT_EQ(read_dfn_thresholds(), c.expected) << c.value.value_or("unset");
  }
}

TEST(ProcessingEnvironment, MicStartValues) {
  struct Case {
    std::map<std::string, std::string> env;
    std::uint32_t window;
    float peak;
    bool adaptive;
  };
  // Frame counts are limited to 10..30, but text that fails to parse gives 20: "-5" is refused for
  // its sign and 4294967296 is one above the 32-bit maximum, so neither moves to a bound. The peak
  // is held to -30..-10 dB: -40 gives 10^(-30/20) = 0.0316 and 0 gives 0.316.
  for (const auto& c : std::vector<Case>{
           {{}, 20, 0.0501187F, true},
           {{{"BRELK_MIC_WINDOW_FRAMES", "5"}}, 10, 0.0501187F, true},
           {{{"BRELK_MIC_WINDOW_FRAMES", "+25"}}, 25, 0.0501187F, true},
           {{{"BRELK_MIC_WINDOW_FRAMES", "100"}}, 30, 0.0501187F, true},
           {{{"BRELK_MIC_WINDOW_FRAMES", "-5"}}, 20, 0.0501187F, true},
           {{{"BRELK_MIC_WINDOW_FRAMES", " 25"}}, 20, 0.0501187F, true},
           {{{"BRELK_MIC_WINDOW_FRAMES", "4294967296"}}, 20, 0.0501187F, true},
           {{{"BRELK_MIC_INITIAL_PEAK_DB", "-40"}}, 20, 0.0316228F, true},
           {{{"BRELK_MIC_INITIAL_PEAK_DB", "0"}}, 20, 0.3162278F, true},
           {{{"BRELK_MIC_INITIAL_PEAK_DB", "nan"}}, 20, 0.0501187F, true},
           {{{"BRELK_MIC_ADAPTIVE", "off"}}, 20, 0.0501187F, false},
       }) {
    auto env = environment(c.env);
    auto values = read_mic_start_values();
    std::string what = c.env.empty() ? "unset" : c.env.begin()->second;
    EXPECT_EQ(values.window_frames, c.window) << what;
    EXPECT_NEAR(values.initial_peak, c.peak, 1e-5) << what;
    EXPECT_EQ(values.adaptive, c.adaptive) << what;
  }
}

TEST(ProcessingEnvironment, BackgroundSpeechValues) {
  struct Case {
    std::string name;
    std::string value;
    float expected;
  };
  // Infinity falls back to 0.15 where limiting would have given 0.5; finite values outside the
  // range move to the nearest bound, as 2 does to 1.25 for presence.
  for (const auto& c : std::vector<Case>{{"BRELK_MUMBLE_QUIET_MIX", "inf", 0.15F},
                                         {"BRELK_MUMBLE_QUIET_MIX", "0.9", 0.5F},
                                         {"BRELK_MUMBLE_QUIET_MIX", "0.25", 0.25F},
                                         {"BRELK_MUMBLE_QUIET_MIX", " 0.25", 0.15F},
                                         {"BRELK_MUMBLE_STRENGTH", "-1", 0.0F},
                                         {"BRELK_MUMBLE_STRENGTH", "+0.5", 0.5F},
                                         {"BRELK_MUMBLE_STRENGTH", "1e-1", 0.1F},
                                         {"BRELK_MUMBLE_PRESENCE", "2", 1.25F},
                                         {"BRELK_MUMBLE_PRESENCE", "x", 1.0F}}) {
    auto env = environment({{c.name, c.value}});
    float got = c.name == "BRELK_MUMBLE_QUIET_MIX"  ? read_mumble_quiet_mix()
                : c.name == "BRELK_MUMBLE_STRENGTH" ? read_mumble_strength()
                                                    : read_mumble_presence();
    EXPECT_FLOAT_EQ(got, c.expected) << c.name << "=" << c.value;
  }
  // 8 is both the lower bound and the default, so 3 and x reach it by different routes.
  for (auto [value, expected] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"9", 9}, {"3", 8}, {"12", 10}, {"x", 8}}) {
    auto env = environment({{"BRELK_MUMBLE_EARLY", value}});
    EXPECT_EQ(read_mumble_early(), expected) << value;
  }
}

TEST(ProcessingEnvironment, DenoiseWordAndHighFrequencyFloor) {
  for (auto [value, expected] : std::vector<std::pair<std::string, bool>>{
           {"rnnoise", true}, {"RNNoise", true}, {"rnnoise ", false}, {"dfn", false}, {"", false}}) {
    auto env = environment({{"BRELK_DENOISE", value}});
    EXPECT_EQ(read_denoise_rnnoise(), expected) << value;
  }
  // The value is an attenuation: 3 dB gives 10^(-3/20) = 0.708, also the default. Negative values
  // act as 0 dB, and at 100 dB the gain is 0 instead of 0.00001, a difference the 1e-6 tolerance
  // can see.
  for (auto [value, expected] : std::vector<std::pair<std::string, float>>{
           {"150", 0.0F}, {"100", 0.0F}, {"-5", 1.0F}, {"0", 1.0F}, {"3", 0.70794576F}, {"x", 0.70794576F}}) {
    auto env = environment({{"BRELK_DFN_HF_FLOOR_DB", value}});
    EXPECT_NEAR(read_dfn_hf_floor(), expected, 1e-6) << value;
  }
}

TEST(ProcessingEnvironment, CachedValuesIgnoreLaterChanges) {
  float first = 0;
  {
    auto env = environment({{"BRELK_MUMBLE_STRENGTH", "0.25"}});
    // Another test in the same process may already have filled the cache, so the value is
    // remembered rather than expected to be 0.25.
    first = mumble_strength();
  }
  auto env = environment({{"BRELK_MUMBLE_STRENGTH", "0.75"}});
  EXPECT_EQ(mumble_strength(), first);
  EXPECT_EQ(read_mumble_strength(), 0.75F);
}

}  // namespace
}  // namespace brelk::voice_processing
