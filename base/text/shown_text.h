#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brelk::text {

// How much of a text from outside the page is given: user-perceived characters (grapheme clusters)
// and code points both, since one cluster may carry any number of combining marks.
struct ShownLimit {
  std::size_t clusters = 0;
  std::size_t scalars = 0;
};

// Names of rooms, servers and people, and status texts: more than any list or card can show.
inline constexpr ShownLimit kShownName{.clusters = 256, .scalars = 1024};
// Topics and descriptions, shown in full in a panel.
inline constexpr ShownLimit kShownTopic{.clusters = 4096, .scalars = 16384};

// The longest start of UTF-8 `text` within `limit`, cut between clusters; a first cluster longer than
// the code-point limit is cut inside it. Linear in what it reads; short text is given back at once.
std::string_view shown_text(std::string_view text, ShownLimit limit);

// Cuts an owned text to what `shown_text` gives of it (always its start), in place.
inline void cut_to_shown(std::string& text, ShownLimit limit) {
  text.resize(shown_text(text, limit).size());
}

}  // namespace brelk::text
