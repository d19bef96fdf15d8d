/*
 * Runs select_platform_devices against a fake device module, one table row per outcome, and
 * compares the error text, the notices and the index chosen for each kind of device. Each row
 * builds its own fake, so a selection made in one can't show up in the next. An expected index of
 * nullopt is how a row tells a default left alone from a device chosen.
 */
#include "core/voice/platform_playback.h"

#include <gtest/gtest.h>

#include "platform/mediaroom/test_support/fake_adm.h"

namespace brelk::voice {
namespace {

using mediaroom::testing::FakeAdm;
using records::NoticeCode;

struct DeviceCase {
  const char* what;
  std::vector<std::string> mics;
  PlatformAudio choice;
  bool refuse = false;
  std::vector<records::Notice> notices;
  std::optional<std::size_t> mic;
  std::optional<std::size_t> speaker;
  std::string error{};
};

TEST(SelectPlatformDevices, NamesChooseDevicesAndUnknownNamesLeaveTheDefaultsWithANotice) {
  // "USB Mic" stands second, so finding it gives index 1, which can't be mistaken for a fall back
  // to the first device. The speaker names aren't set by the rows: "Built-in Speakers" comes from
  // the fake itself and is expected at index 0.
  const std::vector<std::string> two_mics{"Built-in Microphone", "USB Mic"};
  const DeviceCase cases[] = {
      {"no names", two_mics, {}, false, {}, std::nullopt, std::nullopt},
      {"both found", two_mics, {.mic = "USB Mic", .speaker = "Built-in Speakers"}, false, {}, 1, 0},
      {"unknown microphone",
       two_mics,
       {.mic = "Headset Mic"},
       false,
       {records::notice<NoticeCode::mic_missing>({.name = "Headset Mic"})},
       std::nullopt,
       std::nullopt},
      {"unknown speaker",
       two_mics,
       {.speaker = "Headset"},
       false,
       {records::notice<NoticeCode::out_missing>({.name = "Headset"})},
       std::nullopt,
       std::nullopt},
      {"no microphone at all",
       {},
       {.mic = "USB Mic"},
       false,
       {records::notice<NoticeCode::no_mic>({})},
       std::nullopt,
       std::nullopt},
      {"microphone refused",
       two_mics,
       {.mic = "USB Mic"},
       true,
       {},
       std::nullopt,
       std::nullopt,
       "mic: device busy"},
      {"speaker refused",
       two_mics,
       {.speaker = "Built-in Speakers"},
       true,
       {},
       std::nullopt,
       std::nullopt,
       "speaker: device busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto adm = std::make_shared<FakeAdm>();
    adm->mics = c.mics;
    adm->refuse_selection = c.refuse;
    mediaroom::PlatformAdmHandle handle(adm);
    std::vector<records::Notice> notices;
    auto selected = select_platform_devices(handle, c.choice, notices);
    // Success is mapped to an empty text, so one comparison covers both outcomes and a row that
    // names no error fails when the selection does.
    EXPECT_EQ(selected ? std::string() : selected.error().chain_text(), c.error);
    EXPECT_EQ(records::to_value(notices), records::to_value(c.notices));
    EXPECT_EQ(adm->selected_mic, c.mic);
    EXPECT_EQ(adm->selected_speaker, c.speaker);
  }
}

}  // namespace
}  // namespace brelk::voice
