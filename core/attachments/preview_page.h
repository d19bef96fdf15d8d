#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelk::attachments {

// What a link card takes from a web page.
struct PreviewPage {
  std::string title;  // at most 200 characters
  std::string desc;   // at most 400 characters
  std::string site;
  std::optional<std::string> image;  // the address as written in the page
};

// Reads the meta tags (og:, twitter:, description, site name, picture) and the title element of a page's
// text. A small scanner, not an HTML parser: it never fails.
PreviewPage parse_preview_html(std::string_view page);

// The value of an attribute in one tag's text: after a blank or at the start, then "=", then a quoted
// value or one up to white space or ">"; none when it is missing or its quote never closes.
std::optional<std::string> html_attribute(std::string_view tag, std::string_view name);

// The eight entities of page texts replaced (&amp; first) and white space collapsed to single blanks.
std::string decode_html_text(std::string_view text);

}  // namespace brelk::attachments
