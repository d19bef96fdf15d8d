/*
 * Turns message markdown into a tree of blocks and inline nodes, and that tree into HTML. Text is
 * first cut at triple-backtick code, the parts between are split into lines and grouped into
 * blocks, and the text of each paragraph, heading or list item goes to InlineParser, which
 * recurses into nested spans. Markup that does not fit its form is no error: it stays as literal
 * text. The renderer appends to one string and shares one flag that records whether anything
 * needed formatting; without it markdown_to_html gives nothing.
 */
#include "core/markdown/markdown.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace brelk::markdown {
namespace {

// Spans and labelled links open only below this depth, which bounds the recursion of both parser
// and renderer. Deeper markers stay literal.
constexpr std::size_t kMaxDepth = 8;
constexpr std::size_t kMaxLanguageBytes = 24;
constexpr std::size_t kMinBareLink = 9;
constexpr std::size_t kMinLabelledLink = 10;

using Chars = std::u32string;

// Works in code points so that the parser's look at a neighbouring character sees a whole one.
// U8_NEXT gives a negative value for malformed UTF-8 and still moves on, so bad bytes become
// U+FFFD and the loop ends.
Chars decode(std::string_view text) {
  Chars out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  std::array<std::uint8_t, U8_MAX_LENGTH> buffer{};
  std::int32_t length = 0;
  UBool unencodable = false;
  U8_APPEND(buffer.data(), length, U8_MAX_LENGTH, static_cast<UChar32>(c), unencodable);
  // Reached for values UTF-8 cannot hold, such as surrogates; the bytes added are U+FFFD.
  if (unencodable) {
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

std::string encode(const Chars& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    append_utf8(out, chars[i]);
  }
  return out;
}

bool is_space(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Number categories count as well as letters, so a superscript two next to an underscore acts like
// a letter.
bool is_alphanumeric(char32_t c) {
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return u_isUAlphabetic(static_cast<UChar32>(c)) ||
         (mask & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

bool is_ascii_punctuation(char32_t c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// True for empty text too, since all_of holds over nothing.
bool blank(std::string_view text) {
  return std::ranges::all_of(decode(text), is_space);
}

// The min keeps an `i` past the end from wrapping the subtraction; the length test then fails
// before substr could throw. An empty remainder is therefore fine for callers that pass i + 1.
bool starts_at(const Chars& s, std::size_t i, std::u32string_view prefix) {
  return s.size() - std::min(i, s.size()) >= prefix.size() &&
         std::u32string_view(s).substr(i).starts_with(prefix);
}

// All three link forms pass this test, so an href written by the renderer starts with one of these
// two schemes. Letter case matters.
bool starts_with_scheme(const Chars& s, std::size_t i) {
  return starts_at(s, i, U"https://") || starts_at(s, i, U"http://");
}

MdInline node(MdInline::Kind kind, MdInlines children) {
  return MdInline{.kind = kind, .children = std::move(children)};
}

MdInline text_node(std::string text) {
  return MdInline{.kind = MdInline::Kind::text, .text = std::move(text)};
}

MdInline link_node(std::string url, MdInlines children, bool labelled, bool angle) {
  return MdInline{.kind = MdInline::Kind::link,
                  .text = std::move(url),
                  .children = std::move(children),
                  .labelled = labelled,
                  .angle = angle};
}

// The end of the backtick run at `i`.
std::size_t run_end(const Chars& s, std::size_t i, char32_t c) {
  // Works for whichever character is passed as `c`, and the span code uses it for its own
  // delimiters. An `i` that is not on such a character comes back unchanged.
  while (i < s.size() && s[i] == c) {
    ++i;
  }
  return i;
}

// The start of the run of exactly `count` backticks after `from`, if there is one.
std::optional<std::size_t> closing_ticks(const Chars& s, std::size_t from, std::size_t count) {
  std::size_t j = from;
  while (j < s.size()) {
    if (s[j] != U'`') {
      ++j;
      continue;
    }
    const std::size_t end = run_end(s, j, U'`');
    if (end - j == count) {
      return j;
    }
    // A run of another length is jumped as a whole, so one backtick is never matched inside a
    // pair.
    j = end;
  }
  return std::nullopt;
}

// Past the code span that opens at `i` (or past its unmatched opening run).
std::size_t skip_code_span(const Chars& s, std::size_t i) {
  const std::size_t count = run_end(s, i, U'`') - i;
  if (auto close = closing_ticks(s, i + count, count)) {
    return *close + count;
  }
  return i + count;
}

// The next place from `j` where two `d` stand together, skipping escapes and code spans.
std::optional<std::size_t> next_pair(const Chars& s, std::size_t j, char32_t d) {
  while (j < s.size()) {
    if (s[j] == U'\\') {
      // This may step past the end after a final backslash; the loop condition then ends the
      // search without a result.
      j += 2;
    } else if (s[j] == U'`') {
      j = skip_code_span(s, j);
    } else if (s[j] == d && j + 1 < s.size() && s[j + 1] == d) {
      return j;
    } else {
      ++j;
    }
  }
  return std::nullopt;
}

// Finds the single `d` that closes emphasis opened just before `start`. With `check_after` set, a
// letter or digit after the closer rules it out, which keeps underscores inside words literal.
std::optional<std::size_t> find_emphasis_closer(const Chars& s, std::size_t start, char32_t d,
                                                bool check_after) {
  std::size_t j = start;
  while (j < s.size()) {
    if (s[j] == U'\\') {
      j += 2;
      continue;
    }
    if (s[j] == d && j + 1 < s.size() && s[j + 1] == d) {
      // A doubled delimiter is taken as a nested double span and jumped. In "*a **b** c*" the pair
      // at 3 finds its partner at 6, the search goes on from 8, and the star at 10 closes. If the
      // pair has no partner, the outer emphasis has no closer either.
      auto inner = next_pair(s, j + 2, d);
      if (!inner) {
        return std::nullopt;
      }
      j = run_end(s, *inner, d);
      continue;
    }
    // The closer must follow something other than white space, so the second star in "*a * b"
    // closes nothing.
    if (s[j] == d && j > start && !is_space(s[j - 1]) &&
        (!check_after || j + 1 >= s.size() || !is_alphanumeric(s[j + 1]))) {
      return j;
    }
    ++j;
  }
  return std::nullopt;
}

MdInlines parse_inline(const Chars& s, std::size_t depth);

// The substring is a copy with its own indexes from zero, so the nested parser does not see the
// characters around the span. The copy lives until the call returns, as the parser holds only a
// reference to it.
MdInlines parse_range(const Chars& s, std::size_t from, std::size_t to, std::size_t depth) {
  return parse_inline(s.substr(from, to - from), depth);
}

// One pass over one text, with `i` as the read position. The methods returning bool leave `i` and
// the output untouched when they give false, so run can try the next form at the same place.
// Literal characters gather in `pending` and become a single text node.
struct InlineParser {
  const Chars& s;
  std::size_t depth;
  MdInlines out{};
  Chars pending{};
  std::size_t i = 0;

  void flush() {
    if (!pending.empty()) {
      out.push_back(text_node(encode(pending, 0, pending.size())));
      pending.clear();
    }
  }
  // Flushing first keeps the literal text before the node in its place.
  void emit(MdInline inline_node, std::size_t next) {
    flush();
    out.push_back(std::move(inline_node));
    i = next;
  }

  bool angle_link() {
    if (!starts_with_scheme(s, i + 1)) {
      return false;
    }
    std::size_t j = i + 1;
    // White space ends the attempt, so the closing bracket must directly follow the address.
    // Otherwise "<" is literal and the address behind it can still become a bare link.
    while (j < s.size() && s[j] != U'>' && !is_space(s[j])) {
      ++j;
    }
    if (j >= s.size() || s[j] != U'>') {
      return false;
    }
    std::string url = encode(s, i + 1, j);
    emit(link_node(url, {text_node(url)}, false, true), j + 1);
    return true;
  }

  bool bare_link() {
    // A letter or digit directly before the scheme means it is part of a longer word, not a link.
    if (!starts_with_scheme(s, i) || (i > 0 && is_alphanumeric(s[i - 1]))) {
      return false;
    }
    static constexpr std::u32string_view kStops = U"<>\"'«»";
    std::size_t end = i;
    while (end < s.size() && !is_space(s[end]) && kStops.find(s[end]) == std::u32string_view::npos) {
      ++end;
    }
    static constexpr std::u32string_view kTrailing = U".,;:!?]*_~|";
    while (end > i) {
      const char32_t last = s[end - 1];
      if (kTrailing.find(last) != std::u32string_view::npos) {
        --end;
        continue;
      }
      if (last == U')') {
        const auto opening = std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                                        s.begin() + static_cast<std::ptrdiff_t>(end), U'(');
        const auto closing = std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                                        s.begin() + static_cast<std::ptrdiff_t>(end), U')');
        if (closing > opening) {
          --end;
          continue;
        }
      }
      break;
    }
    if (end - i < kMinBareLink) {
      return false;
    }
    std::string url = encode(s, i, end);
    emit(link_node(url, {text_node(url)}, false, false), end);
    return true;
  }

  bool labelled_link() {
    std::size_t close = i + 1;
    while (close < s.size() && s[close] != U']') {
      // A label may not contain another opening bracket or a line break. When it does, the first
      // bracket becomes literal and a later one gets its own try.
      if (s[close] == U'[' || s[close] == U'\n') {
        return false;
      }
      ++close;
    }
    if (close >= s.size() || close == i + 1 || close + 1 >= s.size() || s[close + 1] != U'(') {
      return false;
    }
    std::size_t end = close + 2;
    while (end < s.size() && s[end] != U')') {
      if (is_space(s[end])) {
        return false;
      }
      ++end;
    }
    if (end >= s.size()) {
      return false;
    }
    std::size_t from = close + 2;
    std::size_t to = end;
    while (from < to && s[from] == U'<') {
      ++from;
    }
    while (to > from && s[to - 1] == U'>') {
      --to;
    }
    std::string url = encode(s, from, to);
    if (url.size() < kMinLabelledLink || !starts_with_scheme(s, from)) {
      return false;
    }
    emit(link_node(std::move(url), parse_range(s, i + 1, close, depth + 1), true, false), end + 1);
    return true;
  }

  void code_span() {
    const std::size_t count = run_end(s, i, U'`') - i;
    auto close = closing_ticks(s, i + count, count);
    if (!close) {
      // The unmatched run is kept whole. Moving by one backtick would let the second one of "``a`"
      // open a code span.
      pending.append(count, U'`');
      i += count;
      return;
    }
    std::size_t from = i + count;
    std::size_t to = *close;
    // One space on each side is padding, which lets code begin or end with a backtick: "`` `x` ``"
    // gives "`x`". Code made up of spaces alone keeps them all.
    if (to - from >= 2 && s[from] == U' ' && s[to - 1] == U' ' &&
        !std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from),
                     s.begin() + static_cast<std::ptrdiff_t>(to), is_space)) {
      ++from;
      --to;
    }
    emit(MdInline{.kind = MdInline::Kind::code, .text = encode(s, from, to)}, *close + count);
  }

  bool double_span() {
    static constexpr std::array<std::pair<char32_t, MdInline::Kind>, 4> kDoubles{{
        {U'|', MdInline::Kind::spoiler},
        {U'*', MdInline::Kind::strong},
        {U'_', MdInline::Kind::underline},
        {U'~', MdInline::Kind::strike},
    }};
    for (const auto& [d, kind] : kDoubles) {
      // Fewer than four characters cannot hold an opening and a closing pair.
      if (s[i] != d || i + 1 >= s.size() || s[i + 1] != d || s.size() - i < 4) {
        continue;
      }
      auto pair = next_pair(s, i + 2, d);
      if (!pair) {
        return false;
      }
      const std::size_t run = run_end(s, *pair, d);
      // The last two characters of the closing run close the span and the earlier ones belong to
      // its content. "***a***" has its closing run from 4 to 7, so the content is "*a*" and
      // becomes emphasis inside strong. For "****" the content would be empty, so it is refused.
      const std::size_t content_end = run - 2;
      if (content_end <= i + 2) {
        return false;
      }
      emit(node(kind, parse_range(s, i + 2, content_end, depth + 1)), run);
      return true;
    }
    return false;
  }

  bool single_emphasis() {
    const char32_t c = s[i];
    if ((c != U'*' && c != U'_') || i + 1 >= s.size() || is_space(s[i + 1]) || s[i + 1] == c) {
      return false;
    }
    // An underscore inside a word, as in snake_case, does not open emphasis; a star there may.
    if (c == U'_' && i > 0 && is_alphanumeric(s[i - 1])) {
      return false;
    }
    auto close = find_emphasis_closer(s, i + 1, c, c == U'_');
    if (!close) {
      return false;
    }
    emit(node(MdInline::Kind::emphasis, parse_range(s, i + 1, *close, depth + 1)), *close + 1);
    return true;
  }

  MdInlines run() {
    while (i < s.size()) {
      const char32_t c = s[i];
      if (c == U'<' && angle_link()) {
        continue;
      }
      if ((c == U'h' || c == U'H') && bare_link()) {
        continue;
      }
      if (c == U'[' && depth < kMaxDepth && labelled_link()) {
        continue;
      }
      // The escaped character goes straight to the literal text, so it cannot open anything.
      // Before a character that is not ASCII punctuation the backslash itself stays.
      if (c == U'\\' && i + 1 < s.size() && is_ascii_punctuation(s[i + 1])) {
        pending.push_back(s[i + 1]);
        i += 2;
        continue;
      }
      // Code is taken before emphasis, so markers inside a code span that starts here stay as
      // typed.
      if (c == U'`') {
        code_span();
        continue;
      }
      if (depth < kMaxDepth && (double_span() || single_emphasis())) {
        continue;
      }
      // Nothing opened here, so the character is literal. Moving by one guarantees that the loop
      // ends.
      pending.push_back(c);
      ++i;
    }
    flush();
    return std::move(out);
  }
};

MdInlines parse_inline(const Chars& s, std::size_t depth) {
  return InlineParser{.s = s, .depth = depth}.run();
}

MdInlines parse_inline_text(std::string_view text) {
  return parse_inline(decode(text), 0);
}

// The content is a view into the parsed line, so the marker must not outlive that text.
struct ListMarker {
  std::uint32_t level = 0;
  std::uint64_t number = 0;
  bool ordered = false;
  std::string_view content{};
};

std::optional<ListMarker> parse_list_marker(std::string_view line) {
  const std::size_t spaces = line.find_first_not_of(' ');
  if (spaces == std::string_view::npos) {
    return std::nullopt;
  }
  // Two spaces make one level, capped at 2: one space gives 0, three give 1, and four or more give
  // 2.
  const auto level = static_cast<std::uint32_t>(std::min<std::size_t>(spaces / 2, 2));
  std::string_view rest = line.substr(spaces);
  if (rest.starts_with("- ") || rest.starts_with("* ")) {
    return ListMarker{.level = level, .number = 0, .ordered = false, .content = rest.substr(2)};
  }
  const std::size_t digits = rest.find_first_not_of("0123456789");
  // The npos test must come before substr, which would throw for it. At most nine digits are
  // accepted, so the number cannot overflow.
  if (digits == 0 || digits > 9 || digits == std::string_view::npos || rest.substr(digits, 2) != ". ") {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  for (char c : rest.substr(0, digits)) {
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return ListMarker{.level = level, .number = number, .ordered = true, .content = rest.substr(digits + 2)};
}

// The space is required: ">text" is an ordinary line.
bool starts_quote(std::string_view line) {
  return line == ">" || line.starts_with("> ");
}

std::vector<MdBlock> parse_block_lines(const std::vector<std::string_view>& lines, bool in_quote);

// Lines are joined before inline parsing, so a span may run across a line break. Clearing the list
// makes a second call add nothing.
void flush_markdown_paragraph(std::vector<std::string_view>& pending, std::vector<MdBlock>& blocks) {
  if (pending.empty()) {
    return;
  }
  std::string joined;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    if (k > 0) {
      joined += '\n';
    }
    joined += pending[k];
  }
  pending.clear();
  blocks.push_back(MdBlock{.kind = MdBlock::Kind::paragraph, .inlines = parse_inline_text(joined)});
}

std::optional<MdBlock> heading_or_subtext(std::string_view line) {
  struct Marker {
    std::string_view text;
    MdBlock::Kind kind;
    std::uint32_t level;
  };
  static constexpr std::array<Marker, 4> kMarkers{{
      {"### ", MdBlock::Kind::heading, 3},
      {"## ", MdBlock::Kind::heading, 2},
      {"# ", MdBlock::Kind::heading, 1},
      {"-# ", MdBlock::Kind::subtext, 0},
  }};
  for (const auto& marker : kMarkers) {
    if (line.starts_with(marker.text)) {
      std::string_view rest = line.substr(marker.text.size());
      // A marker with nothing behind it is no heading, and the line stays paragraph text.
      if (blank(rest)) {
        return std::nullopt;
      }
      return MdBlock{.kind = marker.kind, .level = marker.level, .inlines = parse_inline_text(rest)};
    }
  }
  return std::nullopt;
}

// Lines that start no other block wait in `pending`, and each new block flushes them first to keep
// the order. With `in_quote` set, quote markers are plain text, so quotes nest no deeper than one
// level.
std::vector<MdBlock> parse_block_lines(const std::vector<std::string_view>& lines, bool in_quote) {
  std::vector<MdBlock> blocks;
  std::vector<std::string_view> pending;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (!in_quote && line.starts_with(">>> ")) {
      flush_markdown_paragraph(pending, blocks);
      std::vector<std::string_view> rest{line.substr(4)};
      // This form quotes all the remaining lines, marked or not, which is why the function returns
      // right after it.
      rest.insert(rest.end(), lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
      blocks.push_back(MdBlock{.kind = MdBlock::Kind::quote, .blocks = parse_block_lines(rest, true)});
      return blocks;
    }
    if (!in_quote && starts_quote(line)) {
      flush_markdown_paragraph(pending, blocks);
      std::vector<std::string_view> quoted;
      while (i < lines.size() && starts_quote(lines[i])) {
        quoted.push_back(lines[i] == ">" ? std::string_view() : lines[i].substr(2));
        ++i;
      }
      blocks.push_back(MdBlock{.kind = MdBlock::Kind::quote, .blocks = parse_block_lines(quoted, true)});
      continue;
    }
    if (auto block = heading_or_subtext(line)) {
      flush_markdown_paragraph(pending, blocks);
      blocks.push_back(std::move(*block));
      ++i;
      continue;
    }
    if (parse_list_marker(line)) {
      flush_markdown_paragraph(pending, blocks);
      MdBlock list{.kind = MdBlock::Kind::list};
      // The first round sees the line that has just matched, so `i` moves on at least once.
      while (i < lines.size()) {
        auto marker = parse_list_marker(lines[i]);
        if (!marker) {
          break;
        }
        list.items.push_back(MdListItem{.level = marker->level,
                                        .number = marker->number,
                                        .ordered = marker->ordered,
                                        .content = parse_inline_text(marker->content)});
        ++i;
      }
      blocks.push_back(std::move(list));
      continue;
    }
    pending.push_back(line);
    ++i;
  }
  flush_markdown_paragraph(pending, blocks);
  return blocks;
}

void add_text_segment(std::string_view segment, std::vector<MdBlock>& document) {
  // Without this test, empty text next to a code block would still give one empty line and so an
  // empty paragraph.
  if (segment.empty()) {
    return;
  }
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = segment.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(segment.substr(start));
      break;
    }
    lines.push_back(segment.substr(start, end - start));
    start = end + 1;
  }
  // Each segment is parsed by itself, so a quote or a list ends at a code block.
  auto blocks = parse_block_lines(lines, false);
  std::move(blocks.begin(), blocks.end(), std::back_inserter(document));
}

// The line break directly after a closing fence belongs to the fence and would otherwise show as
// an extra <br>.
std::string_view drop_leading_break(std::string_view text, bool after_code) {
  if (after_code && text.starts_with('\n')) {
    text.remove_prefix(1);
  }
  return text;
}

bool language_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_+-.#").find(c) != std::string_view::npos;
}

MdBlock code_block(std::string_view inner) {
  MdBlock block{.kind = MdBlock::Kind::code_block};
  const std::size_t line_end = inner.find('\n');
  // The first line names a language only if it is short, made of allowed characters and followed
  // by a line break. "cpp\nint x;" gives the language cpp and the code "int x;", while "cpp" alone
  // is code.
  if (line_end != std::string_view::npos && line_end >= 1 && line_end <= kMaxLanguageBytes &&
      std::ranges::all_of(inner.substr(0, line_end), language_character)) {
    block.language = std::string(inner.substr(0, line_end));
    inner.remove_prefix(line_end + 1);
  }
  // Line breaks are cut at both ends but spaces are not, so the first line keeps its indentation.
  const std::size_t first = inner.find_first_not_of('\n');
  inner = first == std::string_view::npos ? std::string_view() : inner.substr(first);
  const std::size_t last = inner.find_last_not_of('\n');
  inner = last == std::string_view::npos ? std::string_view() : inner.substr(0, last + 1);
  block.code = std::string(inner);
  return block;
}

// Rendering.

void escape_html(std::string_view text, std::string& out) {
  // Quotes are escaped because the result also goes into attribute values such as href. A line
  // break becomes <br>, since HTML would show it as a space.
  for (char c : text) {
    switch (c) {
      case '\n':
        out += "<br>";
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
}

// Meant for text inside <pre>, where line breaks show as they are. Quotes need no escaping there
// because the text is not part of an attribute.
void escape_code(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
}

void render_inline_html(const MdInlines& nodes, std::string& out, bool& formatted);

void wrap(std::string_view open, std::string_view close, const MdInlines& children, std::string& out,
          bool& formatted) {
  formatted = true;
  out += open;
  render_inline_html(children, out, formatted);
  out += close;
}

void render_inline_html(const MdInlines& nodes, std::string& out, bool& formatted) {
  using Kind = MdInline::Kind;
  for (const MdInline& n : nodes) {
    switch (n.kind) {
      case Kind::text:
        escape_html(n.text, out);
        break;
      case Kind::strong:
        wrap("<strong>", "</strong>", n.children, out, formatted);
        break;
      case Kind::emphasis:
        wrap("<em>", "</em>", n.children, out, formatted);
        break;
      case Kind::underline:
        wrap("<u>", "</u>", n.children, out, formatted);
        break;
      case Kind::strike:
        wrap("<del>", "</del>", n.children, out, formatted);
        break;
      case Kind::spoiler:
        wrap("<span data-mx-spoiler>", "</span>", n.children, out, formatted);
        break;
      case Kind::code:
        formatted = true;
        out += "<code>";
        escape_html(n.text, out);
        out += "</code>";
        break;
      case Kind::link:
        // A bare link alone does not count as formatting, so a message with nothing but plain text
        // and bare addresses yields no HTML.
        formatted = formatted || n.labelled || n.angle;
        out += "<a href=\"";
        escape_html(n.text, out);
        out += "\">";
        render_inline_html(n.children, out, formatted);
        out += "</a>";
        break;
    }
  }
}

// An item's <li> stays open until the next item, so a deeper list nests inside it. Items a, b, c
// at levels 0, 1, 0 give <ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>.
void render_list(const std::vector<MdListItem>& items, std::string& out, bool& formatted) {
  std::vector<bool> open;  // numbered, per open list
  auto close_innermost = [&] {
    out += open.back() ? "</li></ol>" : "</li></ul>";
    open.pop_back();
  };
  for (const MdListItem& item : items) {
    const std::size_t wanted = item.level + 1;
    while (open.size() > wanted) {
      close_innermost();
    }
    if (open.size() == wanted) {
      out += "</li>";
    }
    // An item may skip levels and then opens several lists at once. Only the innermost one takes
    // the item's start number, and only when it is not 1.
    while (open.size() < wanted) {
      if (!item.ordered) {
        out += "<ul>";
      } else if (open.size() + 1 == wanted && item.number != 1) {
        out += "<ol start=\"" + std::to_string(item.number) + "\">";
      } else {
        out += "<ol>";
      }
      open.push_back(item.ordered);
    }
    out += "<li>";
    render_inline_html(item.content, out, formatted);
  }
  while (!open.empty()) {
    close_innermost();
  }
}

void render_markdown_blocks(const std::vector<MdBlock>& blocks, std::string& out, bool& formatted) {
  using Kind = MdBlock::Kind;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const MdBlock& block = blocks[k];
    switch (block.kind) {
      case Kind::paragraph:
        // Breaks inside a paragraph come from escape_html. This one separates two paragraph blocks
        // in a row, which arise where separately parsed segments meet.
        if (k > 0 && blocks[k - 1].kind == Kind::paragraph) {
          out += "<br>";
        }
        render_inline_html(block.inlines, out, formatted);
        break;
      case Kind::heading: {
        // The clamp keeps the tag between h1 and h3 whatever level the block holds.
        const std::string level = std::to_string(std::clamp<std::uint32_t>(block.level, 1, 3));
        formatted = true;
        out += "<h" + level + ">";
        render_inline_html(block.inlines, out, formatted);
        out += "</h" + level + ">";
        break;
      }
      case Kind::subtext:
        wrap("<sub>", "</sub>", block.inlines, out, formatted);
        break;
      case Kind::quote:
        formatted = true;
        out += "<blockquote>";
        render_markdown_blocks(block.blocks, out, formatted);
        out += "</blockquote>";
        break;
      case Kind::list:
        formatted = true;
        render_list(block.items, out, formatted);
        break;
      case Kind::code_block:
        formatted = true;
        if (block.language.empty()) {
          out += "<pre><code>";
        } else {
          out += "<pre><code class=\"language-";
          escape_html(block.language, out);
          out += "\">";
        }
        escape_code(block.code, out);
        out += "</code></pre>";
        break;
    }
  }
}

}  // namespace

// Pairs up the fences from left to right. In "a\n```x```\nb" the breaks beside the fences are
// dropped, leaving paragraph a, code x and paragraph b. An opening fence without a partner makes
// the rest ordinary text.
std::vector<MdBlock> parse_markdown_blocks(std::string_view text) {
  std::vector<MdBlock> document;
  bool after_code = false;
  std::size_t pos = 0;
  while (true) {
    const std::string_view rest = text.substr(pos);
    const std::size_t first = rest.find("```");
    const std::size_t second = first == std::string_view::npos ? first : rest.find("```", first + 3);
    if (second == std::string_view::npos) {
      add_text_segment(drop_leading_break(rest, after_code), document);
      break;
    }
    const std::string_view inner = rest.substr(first + 3, second - first - 3);
    // A fence pair around nothing but white space is text, backticks included. As no code block
    // comes of it, a line break after it is kept.
    if (blank(inner)) {
      add_text_segment(drop_leading_break(rest.substr(0, second + 3), after_code), document);
      after_code = false;
      pos += second + 3;
      continue;
    }
    std::string_view before = drop_leading_break(rest.substr(0, first), after_code);
    if (before.ends_with('\n')) {
      before.remove_suffix(1);
    }
    add_text_segment(before, document);
    document.push_back(code_block(inner));
    after_code = true;
    pos += second + 3;
  }
  return document;
}

// Gives nothing when no formatting was found, even if characters were escaped or lines broken, so
// the caller can tell a plain message from a formatted one.
std::optional<std::string> markdown_to_html(std::string_view text) {
  std::string html;
  bool formatted = false;
  render_markdown_blocks(parse_markdown_blocks(text), html, formatted);
  if (!formatted) {
    return std::nullopt;
  }
  return html;
}

}  // namespace brelk::markdown
