/*
 * Turns a message into one line in three steps: mask spoilers of whole lines in the raw text,
 * parse the result and flatten the tree, then rejoin its words with single spaces. Masking comes
 * first because it relies on the line breaks and bars of the raw text. Spoilers it leaves alone
 * reach the parser and are masked by length in `flatten`.
 */
#include "core/markdown/preview.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/text/text.h"
#include "core/markdown/markdown.h"

namespace brelk::markdown {
namespace {

// Eight Braille characters of three bytes each.
constexpr std::string_view kMask = "⠟⠵⠣⠞⠫⠗⠝⠳";
constexpr std::size_t kMaskBytesPerCharacter = 3;
constexpr std::size_t kMinMask = 3;
constexpr std::size_t kMaxMask = 8;

// Matches do not overlap. Callers use the parity: an odd count before a point means a fence is
// still open there.
std::size_t fences_in(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("```"); at != std::string_view::npos; at = text.find("```", at + 3)) {
    ++count;
  }
  return count;
}

// A line break or a leading block marker decides: `||7||` alone on a line counts because of the
// digit and gets the full mask, `||secret||` does not.
bool block_content(std::string_view content) {
  if (content.empty()) {
    return false;
  }
  const char first = content.front();
  return content.find('\n') != std::string_view::npos ||
         std::string_view("#*->`").find(first) != std::string_view::npos || (first >= '0' && first <= '9');
}

// Spoilers that open at a line start and close at a line end, outside code, become the whole mask.
std::string mask_block_spoilers(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t open = text.find("||"); open != std::string_view::npos; open = text.find("||", pos)) {
    std::optional<std::size_t> close;
    for (std::size_t c = text.find("||", open + 2); c != std::string_view::npos; c = text.find("||", c + 2)) {
      const bool ends_line = c + 2 == text.size() || text[c + 2] == '\n';
      // Bars inside an open fence are code, not a closer: in "||```\nx||\n```||" the bars after x
      // have one fence before them and are passed over.
      if (ends_line && fences_in(text.substr(open + 2, c - open - 2)) % 2 == 0) {
        close = c;
        break;
      }
    }
    const bool line_start = open == 0 || text[open - 1] == '\n';
    if (close && line_start && fences_in(text.substr(0, open)) % 2 == 0 &&
        block_content(text.substr(open + 2, *close - open - 2))) {
      out.append(text.substr(pos, open - pos));
      out.append(kMask);
      pos = *close + 2;
    } else {
      // Steps past these bars only, so the next bars can open a spoiler themselves.
      out.append(text.substr(pos, open + 2 - pos));
      pos = open + 2;
    }
  }
  out.append(text.substr(pos));
  return out;
}

std::size_t scalars(std::string_view text) {
  std::size_t count = 0;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    U8_FWD_1(text.data(), i, length);
    ++count;
  }
  return count;
}

void flatten(const MdInlines& nodes, std::string& out) {
  for (const MdInline& node : nodes) {
    switch (node.kind) {
      case MdInline::Kind::text:
      case MdInline::Kind::code:
        out += node.text;
        break;
      case MdInline::Kind::spoiler: {
        std::string hidden;
        flatten(node.children, hidden);
        const std::size_t n = scalars(hidden);
        // Half of n rounded up, then held between 3 and 8: 7 gives 4, 1 gives 3, and 19 gives 10,
        // cut to 8.
        const std::size_t shown = std::clamp(n - n / 2, kMinMask, kMaxMask);
        out += kMask.substr(0, shown * kMaskBytesPerCharacter);
        break;
      }
      // Links land here too, so their children show and the address in `text` is dropped.
      default:
        flatten(node.children, out);
    }
  }
}

void flatten(const std::vector<MdBlock>& blocks, std::string& out) {
  for (const MdBlock& block : blocks) {
    switch (block.kind) {
      case MdBlock::Kind::quote:
        flatten(block.blocks, out);
        break;
      case MdBlock::Kind::list:
        for (std::size_t i = 0; i < block.items.size(); ++i) {
          if (i > 0) {
            out += " · ";
          }
          flatten(block.items[i].content, out);
        }
        break;
      case MdBlock::Kind::code_block:
        out += block.code;
        break;
      default:
        flatten(block.inlines, out);
    }
    // Keeps neighbouring blocks apart; the surplus space goes when the words are rejoined.
    out += ' ';
  }
}

}  // namespace

std::string notification_preview_text(std::string_view text) {
  std::string flat;
  flatten(parse_markdown_blocks(mask_block_spoilers(text)), flat);
  std::string out;
  for (auto word : text::split_white_space(flat)) {
    if (!out.empty()) {
      out += ' ';
    }
    out += word;
  }
  return out;
}

}  // namespace brelk::markdown
