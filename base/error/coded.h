#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk {

// "code:" + code + ": " + sentence: the form the page recognises and translates.
std::string coded_error(std::string_view code, std::string_view sentence);

// A failure's text for the page: the message and its causes joined by ": ", plus
// " retry_after_ms=<ms>" when a rate-limit wait is found in the chain (outermost first).
std::string ui_error_text(const Error& error,
                          std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace brelk
