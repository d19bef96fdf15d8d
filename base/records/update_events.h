#pragma once

// The events of the start-up splash and of an update's download.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "base/records/page_event.h"
#include "base/records/record.h"

namespace brelk::records {

// The splash window's step ("checking", "offline", "connecting", "downloading", "installing", "done"),
// with the version being installed during an update.
struct SplashPhase {
  std::string phase{};
  std::optional<std::string> version{};

  static constexpr std::string_view record_name = "SplashPhase";
  static constexpr auto fields() {
    return std::tuple{required("phase", &SplashPhase::phase), optional("version", &SplashPhase::version)};
  }
  bool operator==(const SplashPhase&) const = default;
};

// Sent to the splash window only.
struct SplashEvent {
  static constexpr std::string_view name = "brelk://splash";
  using payload = SplashPhase;
};

// Bytes of the package downloaded so far, of `total` when the server said.
struct DownloadProgress {
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total{};

  static constexpr std::string_view record_name = "DownloadProgress";
  static constexpr auto fields() {
    return std::tuple{required("done", &DownloadProgress::done), optional("total", &DownloadProgress::total)};
  }
  bool operator==(const DownloadProgress&) const = default;
};

// A package downloaded and its signature checked without installing it.
struct PackageVerified {
  bool verified = true;
  std::uint64_t bytes = 0;

  static constexpr std::string_view record_name = "PackageVerified";
  static constexpr auto fields() {
    return std::tuple{required("verified", &PackageVerified::verified),
                      required("bytes", &PackageVerified::bytes)};
  }
  bool operator==(const PackageVerified&) const = default;
};

using UpdateProgress = std::variant<DownloadProgress, PackageVerified>;

struct UpdateProgressEvent {
  static constexpr std::string_view name = "brelk://update-progress";
  using payload = UpdateProgress;
};

}  // namespace brelk::records
