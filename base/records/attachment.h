#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/record.h"

namespace brelk::records {

// The `file` of one outbox item.
struct FileMeta {
  std::string name{};
  std::uint64_t size = 0;
  std::string mime{};
  std::string kind{};              // image, video, audio, file
  nlohmann::json extra = nullptr;  // the page's extra description, kept as it came
  bool operator==(const FileMeta&) const = default;

  static constexpr std::string_view record_name = "FileMeta";
  static constexpr auto fields() {
    return std::tuple{required("name", &FileMeta::name), required("size", &FileMeta::size),
                      required("mime", &FileMeta::mime), required("kind", &FileMeta::kind),
                      defaulted("extra", &FileMeta::extra)};
  }
};

// Class of an attachment from the start of its media type.
std::string attachment_kind(std::string_view mime);

// Reads the JSON text of an outbox item's `file`: null is a message without attachment.
Result<std::optional<FileMeta>> read_file_meta(std::string_view json_text);

// The answer of the home server's RTC transports request (MSC4143): the transports as raw values.
struct Transports {
  std::vector<nlohmann::json> rtc_transports{};

  static constexpr std::string_view record_name = "Transports";
  static constexpr auto fields() {
    return std::tuple{required("rtc_transports", &Transports::rtc_transports)};
  }
};

// Reads the whole response body; only blanks may follow the value.
Result<Transports> read_transports(std::string_view body);

}  // namespace brelk::records
