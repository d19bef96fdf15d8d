/*
 * Covers listing through a fake V4L2 layer, the default choice on plain lists, and the sentences
 * for error texts.
 */
#include "core/camera/camera_list.h"

#include <gtest/gtest.h>

#include "base/env/env.h"
#include "platform/camera/fake_v4l2.h"

namespace brelk::camera {
namespace {

using testing::FakeCamera;
using testing::FakeV4l2;

env::ScopedSource fake_camera_variable(std::optional<std::string> value) {
  // Answers for the one variable and reports the rest as unset, so the machine's own environment
  // does not decide the result.
  return env::ScopedSource([value](std::string_view name) -> std::optional<std::string> {
    return name == "BRELK_FAKE_CAMERA" ? value : std::nullopt;
  });
}

TEST(ListCameras, TrimsNamesKeepsTheFirstOfEachAndAddsTheTestCameraLast) {
  auto calls = std::make_shared<FakeV4l2>();
  // Equal to device 2's name once trimmed, so device 2 drops out and the ids left are 0 and 4.
  calls->add(0, {.name = "  HD Webcam "});
  calls->add(2, {.name = "HD Webcam"});
  calls->add(4, {.name = "Other"});
  auto access = v4l2_camera_access(calls);
  struct Case {
    std::optional<std::string> variable;
    bool test_camera;
  };
  for (const Case& c :
       {Case{std::nullopt, false}, Case{"", false}, Case{"0", false}, Case{"1", true}, Case{"yes", true}}) {
    SCOPED_TRACE(c.variable.value_or("unset"));
    auto guard = fake_camera_variable(c.variable);
    std::vector<CameraEntry> expected = {{"0", "HD Webcam"}, {"4", "Other"}};
    if (c.test_camera) {
      expected.push_back({"test", "Test camera"});
    }
    EXPECT_EQ(list_cameras(*access), expected);
  }
}

TEST(PickDefaultCamera, PassesOverVirtualAndInfraredCameras) {
  struct Case {
    std::vector<CameraEntry> cameras;
    std::optional<std::string> id;
  };
  // "Jobs Cam" is passed over because it contains "obs". When all are marked the first is taken,
  // as with the IR camera and DroidCam. The Russian word is not among the marks, so that camera
  // counts as ordinary.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"0", "OBS Virtual Camera"}, {"1", "HD Webcam"}}, "1"},
      {{{"0", "Jobs Cam"}, {"1", "Logitech"}}, "1"},
      {{{"0", "Integrated IR Camera"}, {"1", "DroidCam Source 3"}}, "0"},
      {{{"0", "ManyCam"}, {"test", "Test camera"}}, "test"},
      {{{"0", "ВИРТУАЛЬНАЯ"}, {"1", "Snap Camera"}}, "0"},
  };
  for (const Case& c : cases) {
    auto picked = pick_default_camera(c.cameras);
    // An empty optional on both sides covers the empty list.
    EXPECT_EQ(picked ? std::optional(picked->id) : std::nullopt, c.id);
  }
}

TEST(CameraErrorText, GroupsTheLayersTexts) {
  // Spelled out here, so a change of the wording in the code fails the test.
  const std::string busy =
      "Камера занята другой программой — закройте Zoom, OBS, Teams, Skype или вкладку браузера с камерой и "
      "включите снова";
  const std::string denied =
      "Windows не даёт доступ к камере — включите: Параметры → Конфиденциальность и защита → Камера → "
      "«Доступ к "
      "камере» и «Разрешить классическим приложениям доступ к камере»";
  const std::string gone = "Камера отключена или не найдена — проверьте, что она подключена";
  struct Case {
    std::string error, sentence;
  };
  // The upper-case HRESULT shows that case does not matter; the text naming both permission and
  // busy shows that the busy group is tried first; the last one keeps its capital S behind the
  // prefix.
  const Case cases[] = {
      {"open /dev/video0: Device or resource busy (os error 16)", busy},
      {"Access is denied.", denied},
      {"open /dev/video0: Permission denied (os error 13)", denied},
      {"read frame: No such device (os error 19)", gone},
      {"HRESULT 0xC00D3E85", busy},
      {"permission denied: device busy", busy},
      {"Stream failed", "Не удалось открыть камеру: Stream failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera_error_text(c.error), c.sentence) << c.error;
  }
}

}  // namespace
}  // namespace brelk::camera
