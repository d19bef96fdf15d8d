#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The message dialect of markdown: code fences, three heading levels, a subtext line, quotes, bullet and
// numbered lists, bold, italics, underline, strike-through, spoilers, inline code and http(s) links. Text
// from other users goes through here into HTML the page shows, so the output holds only the tags written
// below and every text is escaped.
namespace brelk::markdown {

struct MdInline;
using MdInlines = std::vector<MdInline>;

struct MdInline {
  enum class Kind { text, strong, emphasis, underline, strike, spoiler, code, link };
  Kind kind = Kind::text;
  std::string text{};  // the text of `text` and `code`, the address of `link`
  MdInlines children{};
  bool labelled = false;  // a link written as [label](address)
  bool angle = false;     // a link written as <address>
};

struct MdListItem {
  std::uint32_t level = 0;  // 0, 1 or 2
  std::uint64_t number = 0;
  bool ordered = false;
  MdInlines content{};
};

struct MdBlock {
  enum class Kind { paragraph, heading, subtext, quote, list, code_block };
  Kind kind = Kind::paragraph;
  std::uint32_t level = 0;  // of a heading
  MdInlines inlines{};      // paragraph, heading, subtext
  std::vector<MdBlock> blocks{};
  std::vector<MdListItem> items{};
  std::string language{};
  std::string code{};
};

// The document of a message text.
std::vector<MdBlock> parse_markdown_blocks(std::string_view text);

// The HTML of a text that uses formatting; nothing for a plain text (bare links alone do not count).
std::optional<std::string> markdown_to_html(std::string_view text);

}  // namespace brelk::markdown
