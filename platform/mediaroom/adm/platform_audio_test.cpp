/*
 * Exercises PlatformAudio against a FakeAdm: sharing one handle between callers, releasing the
 * devices with the last holder, failed acquisition, effect switching and the packing of processing
 * flags. A spdlog sink installed for the whole suite appends each line to a global vector, which
 * the tests drain after a step to compare it with the exact text expected. The fake records
 * acquisitions, releases and effect switches, so the checks cover both what was logged and what
 * reached the device module.
 */
#include "platform/mediaroom/adm/platform_audio.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/log/subscriber.h"
#include "platform/mediaroom/test_support/fake_adm.h"

namespace brelk::mediaroom {
namespace {

using testing::FakeAdm;

// Guards `lines` separately from the sink's own mutex, because logged() reads the vector without
// going through the sink.
std::mutex lines_mutex;
std::vector<std::string> lines;

class LineSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::lock_guard lock(lines_mutex);
    // The payload is a view with a length and no terminator, so the text is copied out by size.
    std::string line(msg.payload.data(), msg.payload.size());
    // Lines carry their target first.
    constexpr std::string_view kTarget = "brelk_mediaroom::adm: ";
    lines.push_back(line.starts_with(kTarget) ? line.substr(kTarget.size()) : line);
  }
  void flush_() override {}
};

// Hands over the lines gathered since the last call and leaves the vector empty, so each
// comparison sees only the step just taken. Calling it twice for one step would lose the lines.
std::vector<std::string> logged() {
  std::lock_guard lock(lines_mutex);
  return std::exchange(lines, {});
}

class PlatformAudioTest : public ::testing::Test {
 protected:
  // Runs once for the suite, since the subscriber is global and not per test.
  static void SetUpTestSuite() {
    auto filter = log::Filter::parse("brelk_mediaroom::adm=debug", [](const std::string&) {});
    ASSERT_TRUE(log::install_global(std::make_unique<log::Subscriber>(filter, std::make_shared<LineSink>())));
  }
  // Drops lines an earlier test left behind, such as those from handles released at its end.
  void SetUp() override { logged(); }

  // Must stay above registry_, which is built from it: members are initialised in declaration
  // order.
  std::shared_ptr<FakeAdm> adm_ = std::make_shared<FakeAdm>();
  PlatformAudio registry_{adm_};
};

TEST_F(PlatformAudioTest, CallsAtOnceShareOneHandleAndTheLastHolderReleasesTheDevices) {
  auto first = registry_.acquire_platform_audio();
  ASSERT_TRUE(first);
  EXPECT_TRUE(adm_->recording && adm_->playout);
  // The whole sequence is compared, so a new, reworded or reordered log line in the acquisition
  // fails here.
  EXPECT_EQ(logged(), (std::vector<std::string>{"PlatformAudio: creating new handle",
                                                "PlatformAudio: acquired Platform ADM (ref_count: 1)",
                                                "PlatformAudio: enabled ADM recording for microphone capture",
                                                "PlatformAudio: enabled ADM playout for platform speakers",
                                                "PlatformAudio: 1 recording devices, 1 playout devices",
                                                "Audio processing configured: AEC=true, AGC=true, NS=true, "
                                                "prefer_hw=false"}));

  auto second = registry_.acquire_platform_audio();
  ASSERT_TRUE(second);
  EXPECT_EQ(first->get(), second->get());
  // The count stays 1 with two holders: it counts holds on the devices, and both callers share one
  // handle.
  EXPECT_EQ(logged(), (std::vector<std::string>{"PlatformAudio: reusing existing handle (ref_count: 1)"}));

  // Resets the shared pointer inside the result, which gives up this caller's share only.
  first->reset();
  EXPECT_EQ(adm_->releases, 0) << "one holder is left";
  second->reset();
  EXPECT_EQ(adm_->releases, 1);
  EXPECT_EQ(adm_->platform_adm_ref_count(), 0);
  EXPECT_EQ(logged(),
            (std::vector<std::string>{"PlatformAdmHandle dropped - releasing Platform ADM",
                                      "PlatformAdmHandle: released Platform ADM (ref_count now: 0)"}));

  auto third = registry_.acquire_platform_audio();
  ASSERT_TRUE(third);
  EXPECT_EQ(adm_->acquisitions, 2) << "a fresh handle after the last release";
}

TEST_F(PlatformAudioTest, DevicesThatCannotBeHadFailTheAcquisition) {
  adm_->acquirable = false;
  auto handle = registry_.acquire_platform_audio();
  EXPECT_FALSE(handle);
  // Two lines only: after a refusal, neither recording nor playout is enabled.
  EXPECT_EQ(logged(), (std::vector<std::string>{"PlatformAudio: creating new handle",
                                                "PlatformAudio: failed to acquire Platform ADM"}));
  adm_->acquirable = true;
  EXPECT_TRUE(registry_.acquire_platform_audio()) << "nothing of the failure is kept";
}

TEST_F(PlatformAudioTest, OnlyEffectsTheDevicesOfferAreSwitchedAndOnlyWithPreferHardware) {
  adm_->offered = {BuiltinEffect::echo_cancellation, BuiltinEffect::noise_suppression};
  // Noise suppression is offered but refuses to switch, while gain control is not offered at all,
  // so the two cases can be told apart.
  adm_->refused = {BuiltinEffect::noise_suppression};
  auto handle = registry_.acquire_platform_audio();
  ASSERT_TRUE(handle);
  // The handle's own set-up asks for software processing: the offered effects are switched off.
  EXPECT_EQ(adm_->switched,
            (std::vector<std::pair<BuiltinEffect, bool>>{{BuiltinEffect::echo_cancellation, false},
                                                         {BuiltinEffect::noise_suppression, false}}));
  // Kept in a variable because logged() empties the store. The refused switch is only logged here,
  // and the acquisition still succeeds.
  const auto lines_now = logged();
  EXPECT_NE(std::find(lines_now.begin(), lines_now.end(), "enable_builtin_ns(false) failed"),
            lines_now.end());
  // Forgets the set-up's switches, so the list below holds only those of the explicit calls.
  adm_->switched.clear();

  EXPECT_TRUE((*handle)->set_builtin_aec(true, true));
  // Enabled but without preferring hardware, the built-in effect is switched off, hence the
  // {echo_cancellation, false} entry below.
  EXPECT_TRUE((*handle)->set_builtin_aec(true, false));
  EXPECT_TRUE((*handle)->set_builtin_agc(true, true)) << "not offered: nothing to switch";
  // An explicit call reports the refusal to its caller, unlike the set-up. The fake still records
  // the attempt.
  auto ns = (*handle)->set_builtin_ns(true, true);
  ASSERT_FALSE(ns);
  EXPECT_EQ(ns.error().chain_text(), "enable_builtin_ns failed");
  EXPECT_EQ(adm_->switched,
            (std::vector<std::pair<BuiltinEffect, bool>>{{BuiltinEffect::echo_cancellation, true},
                                                         {BuiltinEffect::echo_cancellation, false},
                                                         {BuiltinEffect::noise_suppression, true}}));
}

TEST(ProcessingRequest, PacksOneByteEachFromTheLowByte) {
  EXPECT_EQ(pack_processing_request(true, false, false, false), 0x00000001U);
  EXPECT_EQ(pack_processing_request(false, true, false, false), 0x00000100U);
  EXPECT_EQ(pack_processing_request(false, false, true, false), 0x00010000U);
  EXPECT_EQ(pack_processing_request(false, false, false, true), 0x01000000U);
  // Flags one to three together give 0x01 + 0x0100 + 0x010000 = 0x00010101.
  EXPECT_EQ(pack_processing_request(true, true, true, false), 0x00010101U);
}

}  // namespace
}  // namespace brelk::mediaroom
