/*
 * Checks how the server double chooses among a track's layers: which quality fits a requested
 * size, which layers a publishing request declares, and which of them a group of subscribers
 * needs. The functions are called directly on protobuf messages and plain sets, so no server or
 * connection runs. Qualities are plain integers, 0 for the lowest and 2 for the top.
 */
#include "testing/mediaserver/layer_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "testing/mediaserver/room_media.h"

namespace brelk::mediaserver {
namespace {

namespace wire = mediaroom::wire;

// A layer's quality is its position in the list, so the heights must go from lowest to highest:
// {120, 240} gives quality 0 a height of 120 and quality 1 a height of 240. An empty list leaves
// the track without declared layers.
wire::TrackInfo video(std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint32_t> layer_heights = {}) {
  wire::TrackInfo track;
  track.set_type(wire::VIDEO);
  track.set_width(width);
  track.set_height(height);
  for (std::size_t i = 0; i < layer_heights.size(); ++i) {
    auto* layer = track.add_layers();
    layer->set_quality(static_cast<wire::VideoQuality>(i));
    layer->set_height(layer_heights[i]);
  }
  return track;
}

TEST(LayerChoice, TheLowestLayerThatFitsTheSizeAskedFor) {
  struct Case {
    wire::TrackInfo track;
    std::uint32_t width;
    std::uint32_t height;
    int quality;
  };
  const std::vector<Case> cases{
      // Landscape without declared layers: 180, 360 and the track's own height.
      {video(1080, 720), 120, 120, 0},
      {video(1080, 720), 300, 200, 0},
      {video(1080, 720), 200, 250, 1},
      {video(1080, 720), 700, 480, 2},
      {video(1080, 720), 500, 1000, 2},
      // Portrait: by the width.
      {video(540, 960), 200, 400, 0},
      {video(540, 960), 300, 200, 1},
      {video(540, 960), 540, 960, 2},
      // Declared layers, by their heights, with 10% to spare.
      {video(320, 240, {120, 240}), 160, 120, 0},
      {video(320, 240, {120, 240}), 170, 130, 0},
      {video(320, 240, {120, 240}), 200, 150, 1},
      {video(320, 240, {120, 240}), 320, 240, 1},
      {video(1280, 720, {180, 360, 720}), 640, 360, 1},
      {video(1280, 720, {180, 360, 720}), 1920, 1080, 2},
      // Without a known size, the top layer.
      {video(0, 0), 160, 120, 2},
  };
  for (const auto& c : cases) {
    // A layer fits when it reaches 90% of the size asked: 130 lines need 117, which the 120 layer
    // meets, while 150 need 135 and so take the 240 layer.
    EXPECT_EQ(quality_for_dimensions(c.track, c.width, c.height), c.quality)
        << c.track.width() << "x" << c.track.height() << " with " << c.track.layers_size()
        << " layers, asked " << c.width << "x" << c.height;
  }
}

TEST(LayerChoice, AudioIsAlwaysTheTopQuality) {
  wire::TrackInfo audio;
  audio.set_type(wire::AUDIO);
  EXPECT_EQ(quality_for_dimensions(audio, 10, 10), 2);
}

// Current clients declare their layers without SSRCs: they are announced all the same.
TEST(DeclaredLayers, LayersCountWhetherOrNotTheyNameTheirSsrc) {
  wire::AddTrackRequest add;
  for (const auto& [quality, ssrc] : std::vector<std::pair<int, std::uint32_t>>{{0, 0}, {1, 0}, {2, 77}}) {
    auto* layer = add.add_layers();
    layer->set_quality(static_cast<wire::VideoQuality>(quality));
    // An SSRC of 0 counts as none named, so the first two layers appear among the qualities but
    // get no entry in the map.
    layer->set_ssrc(ssrc);
  }
  const auto declared = declared_layers(add);
  EXPECT_EQ(declared.qualities, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(declared.quality_by_ssrc, (std::map<std::uint32_t, int>{{77, 2}}));
  EXPECT_TRUE(declared_layers(wire::AddTrackRequest{}).qualities.empty());
}

TEST(WantedLayers, EachSubscriberWantsTheBestDeclaredLayerUpToWhatItAsks) {
  struct Case {
    std::set<int> declared;
    std::vector<int> asked;
    std::set<int> wanted;
  };
  for (const auto& c : std::vector<Case>{
           {{0, 1, 2}, {}, {}},
           {{0, 1, 2}, {2}, {2}},
           {{0, 1, 2}, {0, 2, 2}, {0, 2}},
           {{0, 2}, {1}, {0}},              // no medium layer: the low one
           {{1, 2}, {0}, {1}},              // nothing that low: the lowest there is
           {{0, 1, 2}, {kQualityOff}, {}},  // paused
           {{0, 1}, {2, kQualityOff}, {1}},
       }) {
    // Each request is resolved on its own and the results merge in a set, so asking twice for 2
    // yields one entry, and a paused subscriber does not hold back the others.
    EXPECT_EQ(wanted_layers(c.declared, c.asked), c.wanted);
  }
}

}  // namespace
}  // namespace brelk::mediaserver
