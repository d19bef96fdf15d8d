#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/records/derived_record.h"
#include "base/records/record.h"

// Screen-share records: the sources of the picker and the statistics of a stream. Written only.
namespace brelk::records {

struct CaptureSource {
  std::uint64_t id = 0;
  std::string title{};
  bool window = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool primary = false;
  std::string backend{};  // "wgc" for screens from the monitor list, "x11" for the desktop capturer

  static constexpr std::string_view record_name = "CaptureSource";
  static constexpr auto fields() {
    using C = CaptureSource;
    return std::tuple{required("id", &C::id),          required("title", &C::title),
                      required("window", &C::window),  required("width", &C::width),
                      required("height", &C::height),  required("primary", &C::primary),
                      required("backend", &C::backend)};
  }
};

// One source in the screen picker's list: the source with its thumbnail and whether it is shared now.
struct PickerSource : CaptureSource {
  std::optional<std::string> thumb{};  // a data: URL of a JPEG picture; none when there is no picture
  bool live = false;

  static constexpr std::string_view record_name = "PickerSource";
  static constexpr auto fields() {
    return std::tuple_cat(
        fields_of<PickerSource, CaptureSource>(),
        std::tuple{optional("thumb", &PickerSource::thumb), required("live", &PickerSource::live)});
  }
};

// Whether the picker may offer one application's sound, and why not.
struct AppAudioAvailability {
  bool available = false;
  std::string backend{};
  std::optional<std::string> reason{};  // none when available

  static constexpr std::string_view record_name = "AppAudioAvailability";
  static constexpr auto fields() {
    using A = AppAudioAvailability;
    return std::tuple{required("available", &A::available), required("backend", &A::backend),
                      optional("reason", &A::reason)};
  }
};

struct LayerStats {
  std::string direction{};  // "send", anything else is received
  std::string rid{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<double> fps{};  // none when the engine's figure is not finite
  std::optional<std::uint64_t> bitrate{};
  std::optional<std::uint64_t> target_bitrate{};
  std::string codec{};
  std::string implementation{};
  bool hardware = false;
  std::optional<std::string> limitation{};
  std::string scalability_mode{};
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;
  std::optional<double> encode_ms{};
  std::optional<std::int64_t> packets_lost{};

  static constexpr std::string_view record_name = "LayerStats";
  static constexpr auto fields() {
    using L = LayerStats;
    return std::tuple{required("direction", &L::direction),
                      required("rid", &L::rid),
                      required("width", &L::width),
                      required("height", &L::height),
                      optional("fps", &L::fps),
                      optional("bitrate", &L::bitrate),
                      optional("target_bitrate", &L::target_bitrate),
                      required("codec", &L::codec),
                      required("implementation", &L::implementation),
                      required("hardware", &L::hardware),
                      optional("limitation", &L::limitation),
                      required("scalability_mode", &L::scalability_mode),
                      required("frames", &L::frames),
                      required("bytes", &L::bytes),
                      optional("encode_ms", &L::encode_ms),
                      optional("packets_lost", &L::packets_lost)};
  }
};

struct DisplayStats {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  std::uint64_t frames = 0;
  std::uint8_t jpeg_quality = 0;
  double encode_ms = 0;

  static constexpr std::string_view record_name = "DisplayStats";
  static constexpr auto fields() {
    using D = DisplayStats;
    return std::tuple{required("width", &D::width),
                      required("height", &D::height),
                      required("fps", &D::fps),
                      required("frames", &D::frames),
                      required("jpeg_quality", &D::jpeg_quality),
                      required("encode_ms", &D::encode_ms)};
  }
};

// The statistics of one stream of the call, sent or received. The share's own figures are there only
// for an own screen share.
struct ShareStats {
  std::string sid{};
  std::string direction{};  // "send" or "receive"
  std::optional<std::uint32_t> requested_height{};
  std::optional<std::uint32_t> requested_fps{};
  std::optional<std::string> content{};  // "motion" or "detail"
  std::optional<std::uint64_t> capture_width{};
  std::optional<std::uint64_t> capture_height{};
  std::optional<std::uint64_t> capture_frames{};
  std::vector<DisplayStats> display{};
  std::vector<LayerStats> layers{};
  std::vector<std::string> available_encoders{};

  static constexpr std::string_view record_name = "ShareStats";
  static constexpr auto fields() {
    using S = ShareStats;
    return std::tuple{required("sid", &S::sid),
                      required("direction", &S::direction),
                      optional("requested_height", &S::requested_height),
                      optional("requested_fps", &S::requested_fps),
                      optional("content", &S::content),
                      optional("capture_width", &S::capture_width),
                      optional("capture_height", &S::capture_height),
                      optional("capture_frames", &S::capture_frames),
                      required("display", &S::display),
                      required("layers", &S::layers),
                      required("available_encoders", &S::available_encoders)};
  }
};

}  // namespace brelk::records
