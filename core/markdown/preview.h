#pragma once

#include <string>
#include <string_view>

namespace brelk::markdown {

// The one-line plain text a desktop notification shows of a message: markdown markers gone, white space
// collapsed, list items joined by " · ", and spoilers hidden behind Braille characters (all eight for a
// spoiler of whole lines, about half the hidden length for one inside a line). No length limit.
std::string notification_preview_text(std::string_view text);

}  // namespace brelk::markdown
