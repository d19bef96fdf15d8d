/*
 * Holds the settings records to their JSON contract: which inputs are accepted, what they become
 * and the exact text of each expected error. Most cases read a parsed JSON tree with `read_value`;
 * those about positions or repeated keys use `read_text`, which works on the raw text. The bitrate
 * is tested through `AudioSettings`, so its codec and the key table are exercised together.
 * Parameterised tables pair a piece of JSON with its result, and a new case is usually one more
 * row.
 */
#include "base/records/settings_args.h"

#include <gtest/gtest.h>

namespace brelk::records {
namespace {

// Repeats the text of `Codec<VoiceBitrate>::expecting()` by hand, so the two must be changed
// together.
const char* const kBitrateExpecting =
    "voice bitrate in kbit/s (48, 64, 96, 128, 192) or a legacy \"standard\"/\"high\"";

struct BitrateCase {
  const char* json;
  std::uint32_t kbps;
};

class BitrateReads : public testing::TestWithParam<BitrateCase> {};

TEST_P(BitrateReads, PickTheNearestStep) {
  // The case is parsed by itself first, so its JSON kind (integer, fraction or string) reaches the
  // codec unchanged.
  auto r = read_value<AudioSettings>(nlohmann::json{{"bitrate", nlohmann::json::parse(GetParam().json)}});
  ASSERT_TRUE(r.has_value()) << GetParam().json << ": " << r.error().message();
  EXPECT_EQ(bitrate_kbps(r->bitrate), GetParam().kbps) << GetParam().json;
}

// 100 is 4 from 96 and 28 from 128, so it gives 96. 999 is still taken as kbit/s and gives 192,
// while 1000 is taken as bit/s, becomes 1 and gives 48. The halfway values 56, 80, 112 and 160 go
// to the lower step. The literal with the no-break space is split after `\xA0` because a hex
// escape takes in every hex digit that follows, and the digits of 192 would join it.
INSTANTIATE_TEST_SUITE_P(
    Table, BitrateReads,
    testing::Values(
        BitrateCase{"48", 48}, BitrateCase{"100", 96}, BitrateCase{"64000", 64}, BitrateCase{"500", 192},
        BitrateCase{"5000000", 192}, BitrateCase{"-3", 48}, BitrateCase{"63.6", 64}, BitrateCase{"0", 48},
        BitrateCase{"999", 192}, BitrateCase{"1000", 48}, BitrateCase{"96000", 96}, BitrateCase{"56", 48},
        BitrateCase{"80", 64}, BitrateCase{"112", 96}, BitrateCase{"160", 128}, BitrateCase{"55.5", 48},
        BitrateCase{"-7.5", 48}, BitrateCase{"1e30", 192}, BitrateCase{"18446744073709551615", 192},
        BitrateCase{R"("+96")", 96}, BitrateCase{R"("0096")", 96}, BitrateCase{R"("high")", 128},
        BitrateCase{R"("standard")", 64}, BitrateCase{R"(" 96 ")", 96}, BitrateCase{R"("\t128\n")", 128},
        BitrateCase{"\"\xC2\xA0"
                    "192\xE3\x80\x80\"",
                    192},
        BitrateCase{R"(" high ")", 128}, BitrateCase{R"("160000")", 128}));

// `error` is a `std::string` because some rows build it by joining a prefix with
// `kBitrateExpecting`.
struct BitrateError {
  const char* json;
  std::string error;
};

class BitrateErrors : public testing::TestWithParam<BitrateError> {};

TEST_P(BitrateErrors, FailWithTheBitrateMessage) {
  auto r = read_value<AudioSettings>(nlohmann::json{{"bitrate", nlohmann::json::parse(GetParam().json)}});
  ASSERT_FALSE(r.has_value()) << GetParam().json;
  EXPECT_EQ(r.error().message(), GetParam().error);
}

// The strings are stricter than the numbers: the number -3 is clamped, but the string "-96" is
// refused, since just a leading `+` is skipped. The legacy words are case-sensitive, so "High"
// fails. The message quotes the text after trimming: two spaces leave nothing between the quotes,
// and " 9 6 " keeps its inner space. 18446744073709551616 is 2^64, one more than the parser can
// hold.
INSTANTIATE_TEST_SUITE_P(
    Table, BitrateErrors,
    testing::Values(
        BitrateError{R"("96kbps")", "unknown voice bitrate «96kbps»"},
        BitrateError{R"("High")", "unknown voice bitrate «High»"},
        BitrateError{R"("-96")", "unknown voice bitrate «-96»"},
        BitrateError{R"("  ")", "unknown voice bitrate «»"},
        BitrateError{R"("+")", "unknown voice bitrate «+»"},
        BitrateError{R"("-")", "unknown voice bitrate «-»"},
        BitrateError{R"("++9")", "unknown voice bitrate «++9»"},
        BitrateError{R"(" 9 6 ")", "unknown voice bitrate «9 6»"},
        BitrateError{R"("18446744073709551616")", "unknown voice bitrate «18446744073709551616»"},
        BitrateError{"true", std::string("invalid type: boolean `true`, expected ") + kBitrateExpecting},
        BitrateError{"null", std::string("invalid type: null, expected ") + kBitrateExpecting},
        BitrateError{"[96]", std::string("invalid type: sequence, expected ") + kBitrateExpecting},
        BitrateError{"{}", std::string("invalid type: map, expected ") + kBitrateExpecting}));

TEST(VoiceBitrate, TextReaderCarriesThePosition) {
  // Column 17 is the closing quote of "fast": the value starts at column 12, and the error carries
  // the end of the value.
  auto r = read_text<AudioSettings>(R"({"bitrate":"fast"})");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "unknown voice bitrate «fast» at line 1 column 17");
}

// Older front-ends sent the bitrate as `quality`: read, never written, and not together with `bitrate`.
TEST(AudioSettings, QualityIsAnOlderNameOfTheBitrate) {
  auto r = read_value<AudioSettings>(nlohmann::json{{"quality", 96}});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(bitrate_kbps(r->bitrate), 96u);
  // The older name must not come back on writing, or a record read and written again would keep it
  // alive.
  EXPECT_EQ(to_value(*r).count("quality"), 0u);
  EXPECT_EQ(to_value(*r)["bitrate"], 96);
  auto high = read_value<AudioSettings>(nlohmann::json{{"quality", "high"}});
  ASSERT_TRUE(high.has_value());
  EXPECT_EQ(bitrate_kbps(high->bitrate), 128u);
  // Both keys fill the same member, so the second one counts as a repeat, and the message names it
  // as it was spelled.
  auto both = read_value<AudioSettings>(nlohmann::json{{"bitrate", 64}, {"quality", 96}});
  ASSERT_FALSE(both.has_value());
  EXPECT_EQ(both.error().message(), "duplicate field `quality`");
}

TEST(AudioSettings, EmptyObjectIsACompleteRecord) {
  // An empty object has to succeed and give the member initialisers, so changing a default in the
  // record means changing it here too.
  auto r = read_value<AudioSettings>(nlohmann::json::object());
  ASSERT_TRUE(r.has_value());
  const AudioSettings& s = *r;
  EXPECT_EQ(s.input, "");
  EXPECT_EQ(s.output, "");
  EXPECT_EQ(s.input_volume, 100u);
  EXPECT_EQ(s.output_volume, 100u);
  EXPECT_EQ(s.noise, NoiseMode::standard);
  EXPECT_TRUE(s.echo && s.echo_auto && s.agc && s.vad_enabled && s.vad_auto);
  // -50 has an exact float form, so plain equality is enough.
  EXPECT_EQ(s.vad_threshold, -50.0f);
  EXPECT_EQ(s.ptt_release_ms, 150u);
  EXPECT_EQ(s.bitrate, VoiceBitrate::kbps64);
  EXPECT_EQ(s.input_raw, Policy::auto_);
}

TEST(AudioSettings, WritesInFieldOrderWithTheBitrateAsANumber) {
  // Compares the whole text, so it fixes the key order, the `.0` on the float threshold and the
  // bitrate as a bare number. Moving a line in the `fields()` table fails here.
  EXPECT_EQ(write_text(AudioSettings{}),
            R"({"input":"","output":"","inputVolume":100,"outputVolume":100,"noise":"standard","echo":true,)"
            R"("echoAuto":true,"agc":true,"vadEnabled":true,"vadAuto":true,"vadThreshold":-50.0,)"
            R"("pttReleaseMs":150,"bitrate":64,"inputRaw":"auto"})");
}

TEST(AudioSettings, ArrayFormFollowsTheTable) {
  // Six values fill the first six fields, `input` to `echo`. The array may end early: `agc` is the
  // seventh field and keeps its default of true.
  auto r = read_value<AudioSettings>(nlohmann::json::parse(R"(["mic","out",80,90,"ai",false])"));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->input, "mic");
  EXPECT_EQ(r->output_volume, 90u);
  EXPECT_EQ(r->noise, NoiseMode::ai);
  EXPECT_FALSE(r->echo);
  EXPECT_TRUE(r->agc);
}

TEST(AudioSettings, ThresholdTakesIntegersAndFractions) {
  auto i = read_value<AudioSettings>(nlohmann::json{{"vadThreshold", -45}});
  ASSERT_TRUE(i.has_value());
  EXPECT_EQ(i->vad_threshold, -45.0f);
  // -37.25 is a sum of powers of two, so it survives the step from double to float and can be
  // compared exactly.
  auto f = read_value<AudioSettings>(nlohmann::json{{"vadThreshold", -37.25}});
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->vad_threshold, -37.25f);
  auto s = read_value<AudioSettings>(nlohmann::json{{"vadThreshold", "-45"}});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message(), "invalid type: string \"-45\", expected f32");
}

struct Case {
  const char* json;
  const char* error;
};

class AudioSettingsErrors : public testing::TestWithParam<Case> {};
TEST_P(AudioSettingsErrors, AreTheReaderMessages) {
  auto r = read_value<AudioSettings>(nlohmann::json::parse(GetParam().json));
  ASSERT_FALSE(r.has_value()) << GetParam().json;
  EXPECT_EQ(r.error().message(), GetParam().error);
}
// An enum may come as a name or as an object with one key, the name, whose value is null. That is
// why `{"auto":1}` complains about the 1, two keys are refused for their number, and 7 fails as
// neither string nor map. Null is an error for these fields, as a default applies just when the
// key is absent.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioSettingsErrors,
    testing::Values(
        Case{R"({"noise":"AI"})",
             "unknown variant `AI`, expected one of `off`, `standard`, `classic`, `light`, `balanced`, `ai`, "
             "`strong`"},
        Case{R"({"echo":null})", "invalid type: null, expected a boolean"},
        Case{R"({"input":null})", "invalid type: null, expected a string"},
        Case{R"({"inputRaw":"always"})", "unknown variant `always`, expected one of `auto`, `on`, `off`"},
        Case{R"({"inputRaw":{"auto":1}})", "invalid type: integer `1`, expected unit"},
        Case{R"({"inputRaw":{"auto":null,"on":null}})", "invalid value: map, expected map with a single key"},
        Case{R"({"inputRaw":7})", "invalid type: integer `7`, expected string or map"},
        Case{R"({"inputVolume":-1})", "invalid value: integer `-1`, expected u32"},
        Case{"5", "invalid type: integer `5`, expected struct AudioSettings"}));

TEST(AudioSettings, EnumAsSingleKeyObjectReads) {
  auto r = read_value<AudioSettings>(
      nlohmann::json::parse(R"({"inputRaw":{"off":null},"noise":{"strong":null}})"));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->input_raw, Policy::off);
  EXPECT_EQ(r->noise, NoiseMode::strong);
}

TEST(AudioSettings, SkipsTheFrontEndsExtraKeys) {
  // `aloneLeaveMin` is not in the `fields()` table; it must be passed over without stopping the
  // read of `agc`.
  auto r = read_value<AudioSettings>(nlohmann::json{{"aloneLeaveMin", 5}, {"agc", false}});
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->agc);
}

TEST(PrefsPatch, AbsentAndNullLeaveEverythingUnchanged) {
  auto only = read_value<PrefsPatch>(nlohmann::json{{"closeToTray", true}, {"aloneLeaveMin", 10}});
  ASSERT_TRUE(only.has_value());
  // The members not named here are unset, so this also proves that the unknown key changed
  // nothing.
  EXPECT_EQ(*only, PrefsPatch{.close_to_tray = true});
  // A null must give the same record as no key at all, so it cannot be used to clear a preference.
  auto null_desktop = read_value<PrefsPatch>(nlohmann::json{{"desktop", nullptr}});
  ASSERT_TRUE(null_desktop.has_value());
  EXPECT_EQ(*null_desktop, PrefsPatch{});
}

TEST(PrefsPatch, ReadsEveryKey) {
  auto r = read_value<PrefsPatch>(nlohmann::json::parse(
      R"({"invites":"shared","desktop":true,"mentionsOnly":false,"dnd":true,"voiceSounds":false,)"
      R"("preview":true,"receipts":false,"closeToTray":false,"lang":"ru","ringVolume":80})"));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->invites, InvitePolicy::shared);
  EXPECT_EQ(r->lang, "ru");
  EXPECT_EQ(r->ring_volume, 80u);
  // An optional equals false when it holds false, not when it is unset, so a key that was lost in
  // reading would fail here.
  EXPECT_EQ(r->voice_sounds, false);
}

class PrefsPatchErrors : public testing::TestWithParam<Case> {};
TEST_P(PrefsPatchErrors, AreTheReaderMessages) {
  auto r = read_value<PrefsPatch>(nlohmann::json::parse(GetParam().json));
  ASSERT_FALSE(r.has_value()) << GetParam().json;
  EXPECT_EQ(r.error().message(), GetParam().error);
}
// 4294967296 is 2^32, one past the largest u32. The volume gets none of the bitrate's leniency:
// 80.5 is refused, not rounded, and -1 is not raised to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, PrefsPatchErrors,
    testing::Values(Case{R"({"ringVolume":-1})", "invalid value: integer `-1`, expected u32"},
                    Case{R"({"ringVolume":4294967296})", "invalid value: integer `4294967296`, expected u32"},
                    Case{R"({"ringVolume":80.5})", "invalid type: floating point `80.5`, expected u32"},
                    Case{R"({"invites":"friends"})",
                         "unknown variant `friends`, expected one of `auto`, `everyone`, `shared`, `nobody`"},
                    Case{R"({"dnd":"yes"})", "invalid type: string \"yes\", expected a boolean"}));

TEST(PrefsPatch, TextReaderRefusesDuplicates) {
  // Needs the text reader, because a parsed JSON object keeps one value per key and the repeat
  // would be gone. Column 17 is the closing quote of the second `"dnd"`, so the error comes before
  // its value is read.
  auto r = read_text<PrefsPatch>(R"({"dnd":true,"dnd":true})");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "duplicate field `dnd` at line 1 column 17");
}

TEST(Hotkeys, AbsentKeysAreEmptyAndNullIsRefused) {
  auto r = read_value<Hotkeys>(nlohmann::json{{"mute", "Ctrl+Shift+M"}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (Hotkeys{.mute = "Ctrl+Shift+M"}));
  // Absent and null part ways here: an absent key gives an empty text, while null fails the whole
  // record.
  auto null_camera = read_value<Hotkeys>(nlohmann::json{{"camera", nullptr}});
  ASSERT_FALSE(null_camera.has_value());
  EXPECT_EQ(null_camera.error().message(), "invalid type: null, expected a string");
}

}  // namespace
}  // namespace brelk::records
