/*
 * Finds a raw request's header by scanning the list in order, ignoring case.
 */
#include "app/commands/invocation.h"

#include <algorithm>
#include <cctype>

namespace brelk::commands {

std::optional<std::string_view> RawRequest::header(std::string_view name) const {
  auto same = [name](const Header& header) {
    return std::ranges::equal(header.name, name, [](char a, char b) {
      // std::tolower is undefined for negative char values, hence the casts.
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  auto found = std::ranges::find_if(headers, same);
  if (found == headers.end()) {
    return std::nullopt;
  }
  // Points into `headers`, so it is valid only while that entry is unchanged.
  return std::string_view(found->value);
}

}  // namespace brelk::commands
