#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brelk::chat {

struct MentionFlags {
  bool me = false;
  bool everyone = false;
};

// Whether the text names the user (by @local part, local part as a word, full id or @display name of at
// least two characters) and whether it names everyone (@everyone, @here, @room).
MentionFlags mention_flags(std::string_view text, const std::string& user_id,
                           const std::optional<std::string>& display_name);

// The mark-unread test: @local part, the local part as a word, or @room / @everyone; false for an empty
// local part.
bool text_mentions_user(std::string_view text, const std::string& user_id);

// At most `count` characters of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

}  // namespace brelk::chat
