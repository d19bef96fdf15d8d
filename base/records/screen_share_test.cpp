/*
 * Pins the JSON written for screen-share records by two routes: write_text, whose keys follow the
 * order in fields(), and to_value with dump, whose keys come out sorted. Optional values that are
 * not set are expected as null, not left out.
 */
#include "base/records/screen_share.h"

#include <gtest/gtest.h>

#include <limits>

namespace brelk::records {
namespace {

TEST(CaptureSource, TextKeepsTableOrder) {
  CaptureSource s{12, "Screen 1", false, 1920, 1080, true, "wgc"};
  EXPECT_EQ(
      write_text(s),
      R"({"id":12,"title":"Screen 1","window":false,"width":1920,"height":1080,"primary":true,"backend":"wgc"})");
}

TEST(CaptureSource, PickerEntryIsAValueWithItsOwnKeysAdded) {
  // The id is the largest 64-bit unsigned number, which a signed integer or a double could not
  // hold exactly, and the title checks that non-ASCII text is written unescaped.
  CaptureSource s{18446744073709551615ull, "Терминал", true, 800, 600, false, "x11"};
  auto v = to_value(s);
  v["thumb"] = nullptr;
  v["live"] = false;
  EXPECT_EQ(dump(v),
            R"({"backend":"x11","height":600,"id":18446744073709551615,"live":false,"primary":false,)"
            R"("thumb":null,"title":"Терминал","width":800,"window":true})");
}

TEST(LayerStats, UnknownValuesAndNonFiniteRateAreNull) {
  LayerStats l;
  l.direction = "receive";
  l.rid = "h";
  l.width = 1280;
  l.height = 720;
  // This optional is set, yet JSON has no form for NaN, so it must come out as null like the unset
  // ones.
  l.fps = std::numeric_limits<double>::quiet_NaN();
  l.codec = "VP8";
  l.implementation = "libvpx";
  l.scalability_mode = "L1T1";
  l.frames = 100;
  l.bytes = 123456;
  EXPECT_EQ(
      write_text(l),
      R"({"direction":"receive","rid":"h","width":1280,"height":720,"fps":null,"bitrate":null,)"
      R"("target_bitrate":null,"codec":"VP8","implementation":"libvpx","hardware":false,"limitation":null,)"
      R"("scalability_mode":"L1T1","frames":100,"bytes":123456,"encode_ms":null,"packets_lost":null})");
}

TEST(LayerStats, MeasuredValuesAreWritten) {
  LayerStats l;
  l.direction = "send";
  l.fps = 30;
  l.bitrate = 2500000;
  l.target_bitrate = 3000000;
  l.hardware = true;
  l.limitation = "bandwidth";
  l.encode_ms = 4.25;
  // The count is signed, so a negative figure must survive.
  l.packets_lost = -1;
  auto v = to_value(l);
  // A whole number held as a double keeps its fraction part in the text.
  EXPECT_EQ(dump(v["fps"]), "30.0");
  EXPECT_EQ(v["bitrate"], 2500000);
  EXPECT_EQ(v["limitation"], "bandwidth");
  EXPECT_EQ(dump(v["encode_ms"]), "4.25");
  EXPECT_EQ(v["packets_lost"], -1);
}

TEST(DisplayStats, TableOrder) {
  EXPECT_EQ(write_text(std::vector<DisplayStats>{{1280, 720, 29.97, 100, 80, 3.5}}),
            R"([{"width":1280,"height":720,"fps":29.97,"frames":100,"jpeg_quality":80,"encode_ms":3.5}])");
  EXPECT_EQ(write_text(std::vector<DisplayStats>{}), "[]");
}

}  // namespace
}  // namespace brelk::records
