/*
 * Checks how the tuning is built from the start gain and the override list, including malformed
 * items, unknown keys and number conversion, and how the field trial text is put together. Most
 * override checks go through one helper that applies a list to the loudspeaker base and collects
 * the rejected keys. One test takes the path through the real variable and standard error instead.
 */
#include "core/voice_processing/aec3_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/voice_processing/field_trials.h"
#include "core/voice_processing/test_environment.h"

namespace brelk::voice_processing {
namespace {

// Starts from the loudspeaker preset, so a field that no item touches holds the preset's value and
// not the struct's default: enr_threshold is 2.0 here, not 0.25.
struct Applied {
  Aec3Config config = base_aec3_config(1.0F);
  std::vector<std::string> unknown;
};

Applied apply(std::string_view items) {
  Applied result;
  // The key is a view into `items`, so it is copied into a string that can outlive the call.
  apply_aec3_overrides(result.config, items, [&](std::string_view key) { result.unknown.emplace_back(key); });
  return result;
}

TEST(Aec3Config, LoudspeakerPresetOnlyFromUnityGainUp) {
  Aec3Config defaults;
  auto loud = base_aec3_config(1.0F);
  EXPECT_EQ(loud.suppressor.dominant_nearend_detection.enr_threshold, 2.0F);
  EXPECT_EQ(loud.suppressor.dominant_nearend_detection.enr_exit_threshold, 15.0F);
  EXPECT_EQ(loud.suppressor.dominant_nearend_detection.snr_threshold, 15.0F);
  EXPECT_EQ(loud.suppressor.dominant_nearend_detection.hold_duration, 80);
  EXPECT_EQ(loud.suppressor.dominant_nearend_detection.trigger_threshold, 8);
  EXPECT_FALSE(loud.suppressor.dominant_nearend_detection.use_during_initial_phase);
  EXPECT_EQ(loud.suppressor.normal_tuning.max_inc_factor, 4.0F);
  EXPECT_EQ(loud.suppressor.nearend_tuning.max_inc_factor, 4.0F);
  // A NaN fails the comparison with 1.0 and so takes the same path as a small gain.
  for (float gain : {0.03F, std::nanf("")}) {
    auto quiet = base_aec3_config(gain);
    // Only the suppressor is compared. The whole configs would differ, since the gain itself is
    // stored in each case and a NaN is unequal even to itself.
    EXPECT_EQ(quiet.suppressor, defaults.suppressor) << gain;
  }
  EXPECT_EQ(base_aec3_config(0.03F).ep_strength.default_gain, 0.03F);
}

TEST(Aec3Config, ItemsOverrideInOrderAndUnknownKeysAreReported) {
  // The unknown key sits in the middle to show that it does not stop the items after it. 70.9
  // would give 71 if the value were rounded.
  auto r = apply("default_gain=0.5,no_such_key=1,hold_duration=70.9");
  EXPECT_EQ(r.config.ep_strength.default_gain, 0.5F);
  EXPECT_EQ(r.config.suppressor.dominant_nearend_detection.hold_duration, 70);
  EXPECT_EQ(r.unknown, std::vector<std::string>{"no_such_key"});
  // The preset stays chosen from the create gain: default_gain only changes the stored gain.
  EXPECT_EQ(r.config.suppressor.normal_tuning.max_inc_factor, 4.0F);
}

TEST(Aec3Config, MalformedItems) {
  struct Case {
    std::string items;
    std::vector<std::string> unknown;
  };
  // The first two lists report nothing, because items that are empty or lack "=" are skipped. The
  // other four do have "=", so their keys are reported exactly as written, with spaces and
  // capitals kept.
  for (const auto& c : std::vector<Case>{{"bounded_erl", {}},
                                         {",,bounded_erl=1,,", {}},
                                         {"=3", {""}},
                                         {" hold_duration=3", {" hold_duration"}},
                                         {"hold_duration =3", {"hold_duration "}},
                                         {"Hold_duration=3", {"Hold_duration"}}}) {
    auto r = apply(c.items);
    EXPECT_EQ(r.unknown, c.unknown) << c.items;
  }
  // The default is false, so a true value proves that the item between the stray commas was
  // reached.
  EXPECT_TRUE(apply(",,bounded_erl=1,,").config.ep_strength.bounded_erl);
}

TEST(Aec3Config, ValueKinds) {
  EXPECT_FALSE(apply("bounded_erl=0").config.ep_strength.bounded_erl);
  EXPECT_TRUE(apply("bounded_erl=2").config.ep_strength.bounded_erl);
  EXPECT_TRUE(apply("bounded_erl=nan").config.ep_strength.bounded_erl);
  EXPECT_EQ(apply("enr_threshold=1.5dB").config.suppressor.dominant_nearend_detection.enr_threshold, 1.5F);
  // Text without a number still counts as a value: the field becomes 0.0 and does not keep the
  // preset's 2.0.
  EXPECT_EQ(apply("enr_threshold=x").config.suppressor.dominant_nearend_detection.enr_threshold, 0.0F);
  // Rounding down would give -4; truncation toward zero gives -3.
  EXPECT_EQ(apply("trigger_threshold=-3.7").config.suppressor.dominant_nearend_detection.trigger_threshold,
            -3);
  EXPECT_EQ(apply("nearend_average_blocks=9.9").config.suppressor.nearend_average_blocks, 9U);
  EXPECT_EQ(apply("nearend_average_blocks=-2").config.suppressor.nearend_average_blocks, 0U);
  // Together with the keys used in the other checks, this list covers every key of the lookup. The
  // numbers compared below (4, 12, 14, 15 and 17) each occur once in it, so a key wired to a wrong
  // field would show up there.
  auto all = apply(
      "default_len=1,erle_onset_compensation=0,normal_lf_transparent=1,normal_lf_suppress=2,"
      "normal_hf_transparent=3,normal_hf_suppress=4,normal_max_inc=5,normal_max_dec_lf=6,"
      "nearend_lf_transparent=7,nearend_lf_suppress=8,nearend_hf_transparent=9,nearend_hf_suppress=10,"
      "nearend_max_inc=11,nearend_max_dec_lf=12,hb_enr_threshold=13,hb_max_gain_during_echo=14,"
      "initial_state_seconds=15,conservative_initial_phase=1,use_stationarity=1,use_stationarity_at_init=1,"
      "snr_threshold=16,enr_exit_threshold=17,use_during_initial_phase=1");
  EXPECT_TRUE(all.unknown.empty());
  const auto& s = all.config.suppressor;
  EXPECT_EQ(all.config.ep_strength.default_len, 1.0F);
  // This flag is true by default, so the 0 in the list has to have been applied.
  EXPECT_FALSE(all.config.ep_strength.erle_onset_compensation_in_dominant_nearend);
  EXPECT_EQ(s.normal_tuning.mask_hf.enr_suppress, 4.0F);
  EXPECT_EQ(s.nearend_tuning.max_dec_factor_lf, 12.0F);
  EXPECT_EQ(s.high_bands_suppression.max_gain_during_echo, 14.0F);
  EXPECT_EQ(all.config.filter.initial_state_seconds, 15.0F);
  EXPECT_TRUE(all.config.echo_audibility.use_stationarity_properties_at_init);
  EXPECT_EQ(s.dominant_nearend_detection.enr_exit_threshold, 17.0F);
}

TEST(Aec3Config, TheEnvironmentsUnknownKeysGoToStandardError) {
  // The same items as in the direct test above, so the two paths can be compared.
  auto env =
      testing_support::environment({{"BRELK_AEC3_CFG", "default_gain=0.5,bogus=1,hold_duration=70.9"}});
  ::testing::internal::CaptureStderr();
  auto config = aec3_config_from_environment(1.0F);
  // The whole output is compared, so an extra line for one of the two known keys would fail as
  // well.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "BRELK_AEC3_CFG: unknown key bogus\n");
  EXPECT_EQ(config.ep_strength.default_gain, 0.5F);
  EXPECT_EQ(config.suppressor.dominant_nearend_detection.hold_duration, 70);
  auto unset = testing_support::environment({});
  // Without the variable no override runs, and the result has to equal the base in every field.
  EXPECT_EQ(aec3_config_from_environment(1.0F), base_aec3_config(1.0F));
}

TEST(FieldTrials, DefaultFirstAndOnlyWellFormedValuesAppended) {
  struct Case {
    // Optional, so that an unset variable and one that is set to some text stay separate cases.
    std::optional<std::string> value;
    std::string text;
    bool rejected;
  };
  const std::string d(kDefaultFieldTrial);
  // Accepted text is appended after the default; rejected text leaves the default alone and sets
  // the flag. "A/B/C/" fails with three parts where name and value come in pairs, and
  // "WebRTC-Foo/Enabled" fails for want of the closing slash.
  for (const auto& c : std::vector<Case>{{std::nullopt, d, false},
                                         {"", d, false},
                                         {"WebRTC-Foo/Enabled/", d + "WebRTC-Foo/Enabled/", false},
                                         {"WebRTC-Foo/Enabled", d, true},
                                         {"A/B/C/", d, true},
                                         {"WebRTC-Föo/Enabled/", d, true},
                                         {std::string("A/\0/", 4), d, true}}) {
    auto trials = field_trials_for(c.value);
    EXPECT_EQ(trials.text, c.text) << c.value.value_or("unset");
    EXPECT_EQ(trials.rejected, c.rejected) << c.value.value_or("unset");
  }
  EXPECT_EQ(d.size(), 45U);
}

}  // namespace
}  // namespace brelk::voice_processing
