#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/records/record.h"

// Screen-share records: the sources of the picker and the statistics layers of a stream. Written only.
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

struct LayerStats {
  std::string direction{};  // "send", anything else is received
  std::string rid{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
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
                      required("fps", &L::fps),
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

}  // namespace brelk::records
