/*
 * Decides whether a text names a user or everyone, comparing lower-cased copies of both sides. The
 * text is searched for "@" names as substrings, while a bare local part has to match a whole word,
 * so "admiral" does not name "mira". Both public tests share the same helpers but accept different
 * names: mention_flags also knows the display name and "@here", text_mentions_user does not.
 */
#include "core/chat/mention_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "base/text/text.h"

namespace brelk::chat {
namespace {

// The user id without its leading "@" characters, up to the first ":".
std::string user_local_part(std::string_view user_id) {
  while (user_id.starts_with('@')) {
    user_id.remove_prefix(1);
  }
  return std::string(user_id.substr(0, user_id.find(':')));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Maximal runs of letters and digits of any script, '-', '.' and '_'.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t start = std::string_view::npos;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    const int32_t at = i;
    UChar32 c = 0;
    // U8_NEXT moves `i` past the character, which is why its start was kept in `at`. Malformed
    // bytes give a negative `c` and so end a word.
    U8_NEXT(text.data(), i, length, c);
    const bool word = c >= 0 && (u_isalnum(c) || c == '-' || c == '.' || c == '_');
    if (word && start == std::string_view::npos) {
      start = static_cast<std::size_t>(at);
    } else if (!word && start != std::string_view::npos) {
      found.push_back(text.substr(start, static_cast<std::size_t>(at) - start));
      start = std::string_view::npos;
    }
  }
  if (start != std::string_view::npos) {
    found.push_back(text.substr(start));
  }
  return found;
}

// Compares whole runs: "mira: look" contains the word "mira", but "mira.b" is a single word and
// does not match it.
bool has_word(std::string_view text, std::string_view word) {
  for (auto candidate : words(text)) {
    if (candidate == word) {
      return true;
    }
  }
  return false;
}

}  // namespace

MentionFlags mention_flags(std::string_view text, const std::string& user_id,
                           const std::optional<std::string>& display_name) {
  const std::string lower = text::to_lower(text);
  const std::string local = text::to_lower(user_local_part(user_id));
  MentionFlags flags;
  // With an empty local part, "@" + local would be a bare "@" and match nearly any address or
  // mention.
  if (!local.empty()) {
    flags.me =
        contains(lower, "@" + local) || has_word(lower, local) || contains(lower, text::to_lower(user_id));
  }
  // The display name is a fallback, tried when the user id did not match.
  if (!flags.me && display_name) {
    const std::string name = text::to_lower(text::trim_white_space(*display_name));
    int32_t characters = 0;
    // Counts characters, not bytes: "м" takes two bytes but is one character, too short to count
    // as a mention.
    for (int32_t i = 0; i < static_cast<int32_t>(name.size()); ++characters) {
      U8_FWD_1(name.data(), i, static_cast<int32_t>(name.size()));
    }
    flags.me = characters >= 2 && contains(lower, "@" + name);
  }
  flags.everyone = contains(lower, "@everyone") || contains(lower, "@here") || contains(lower, "@room");
  return flags;
}

bool text_mentions_user(std::string_view text, const std::string& user_id) {
  const std::string local = text::to_lower(user_local_part(user_id));
  // Returns before the "@room" test, so a user id such as ":hs" is not mentioned even by "hey
  // @room".
  if (local.empty()) {
    return false;
  }
  const std::string lower = text::to_lower(text);
  return contains(lower, "@" + local) || has_word(lower, local) || contains(lower, "@room") ||
         contains(lower, "@everyone");
}

std::string first_characters(std::string_view text, std::size_t count) {
  return std::string(text::first_scalars(text, count));
}

}  // namespace brelk::chat
