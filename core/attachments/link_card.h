/*
 * The record a link preview is returned as, with its field list for the records code.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/records/record.h"

namespace brelk::attachments {

// A link's card.
struct LinkPreview {
  std::string title{};
  std::string desc{};
  std::string site{};
  // The one optional field: a card without a picture is still complete.
  std::optional<std::string> image{};  // a data: URL

  static constexpr std::string_view record_name = "LinkPreview";
  // Each key is tied to its member here, so a new member needs an entry too.
  static constexpr auto fields() {
    return std::tuple{
        records::required("title", &LinkPreview::title), records::required("desc", &LinkPreview::desc),
        records::required("site", &LinkPreview::site), records::optional("image", &LinkPreview::image)};
  }
};

}  // namespace brelk::attachments
