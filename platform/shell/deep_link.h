#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace brelk::shell {

// The argument in its normalised URL form when it parses as a URL of one of the schemes (scheme
// compared without regard to case); nothing otherwise.
std::optional<std::string> match_scheme_link(std::string_view argument,
                                             const std::vector<std::string>& schemes);

// The Exec line of a desktop entry that starts `program` with the link: the path quoted as the
// desktop-entry format asks, then "%u".
Result<std::string> desktop_exec_line(std::string_view program);

// Writes a desktop entry for the current user that handles x-scheme-handler/<scheme> with this
// executable and makes it the default handler of that scheme.
Result<void> register_scheme_handler(std::string_view product_name, std::string_view scheme);

}  // namespace brelk::shell
