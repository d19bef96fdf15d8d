#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/records/record.h"

// The structure of a server template sent with brelk_create_server. Read only; every key has a default.
namespace brelk::records {

struct TemplateChannel {
  std::string name{};
  bool voice = false;
  bool read_only = false;
  bool is_private = false;
  std::string topic{};
  std::uint32_t limit = 0;  // 0: no limit
  std::string first_post{};
  bool pin = false;
  bool operator==(const TemplateChannel&) const = default;

  static constexpr std::string_view record_name = "TemplateChannel";
  static constexpr auto fields() {
    using C = TemplateChannel;
    return std::tuple{defaulted("name", &C::name),
                      defaulted("voice", &C::voice),
                      defaulted("readOnly", &C::read_only),
                      defaulted("private", &C::is_private),
                      defaulted("topic", &C::topic),
                      defaulted("limit", &C::limit),
                      defaulted("firstPost", &C::first_post),
                      defaulted("pin", &C::pin)};
  }
};

struct TemplateCategory {
  std::string name{};
  std::vector<TemplateChannel> channels{};
  bool operator==(const TemplateCategory&) const = default;

  static constexpr std::string_view record_name = "TemplateCategory";
  static constexpr auto fields() {
    return std::tuple{defaulted("name", &TemplateCategory::name),
                      defaulted("channels", &TemplateCategory::channels)};
  }
};

struct TemplateRole {
  std::string name{};
  std::string color{};
  std::int64_t level = 0;
  bool operator==(const TemplateRole&) const = default;

  static constexpr std::string_view record_name = "TemplateRole";
  static constexpr auto fields() {
    return std::tuple{defaulted("name", &TemplateRole::name), defaulted("color", &TemplateRole::color),
                      defaulted("level", &TemplateRole::level)};
  }
};

// An argument holding a list of template records: null or absent (nullptr) means none; anything but an
// array fails with "a sequence"; the first bad element fails the whole list.
template <class T>
Result<std::vector<T>> read_template_list(const nlohmann::json* argument) {
  if (argument == nullptr || argument->is_null())
    return std::vector<T>{};
  return read_value<std::vector<T>>(*argument);
}

}  // namespace brelk::records
