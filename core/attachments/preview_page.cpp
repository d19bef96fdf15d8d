/*
 * Finds a link card's texts and picture address in the text of a web page. parse_preview_html
 * walks the meta tags, has html_attribute read each one's key and content, and lets slot_of decide
 * which field the key feeds; the title element is a fallback. Searches run on a lower-cased copy
 * while values are cut from the original at the same offsets, so both must keep equal length.
 * Title and description pass through decode_html_text before they are shortened.
 */
#include "core/attachments/preview_page.h"

#include <array>

#include "base/text/text.h"

namespace brelk::attachments {
namespace {

// Applied after decoding, so "&amp;" counts as one character.
constexpr std::size_t kTitleLength = 200;
constexpr std::size_t kDescLength = 400;

// Changes only A to Z and so keeps every byte in its place. Lowering other letters could change
// the length and shift the offsets that callers carry over to the original text.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

bool is_ascii_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The length in bytes of the Unicode White_Space character at `at`, 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  // Plain char may be signed, and then a byte such as 0xC2 would compare as negative. `at` must
  // lie inside the text.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (is_ascii_blank(text[at]) || text[at] == '\v') {
    return 1;
  }
  // U+0085 and U+00A0 in UTF-8.
  if (byte(at) == 0xC2 && at + 1 < text.size() && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) {
    return 2;
  }
  if (at + 2 < text.size()) {
    // Puts a three-byte UTF-8 character together: E2 80 83 gives 0x2000 | 0 | 3 = 0x2003, which
    // falls in the range from 0x2000 to 0x200A.
    const unsigned code = ((byte(at) & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    if ((byte(at) & 0xF0) == 0xE0 &&
        (code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
         code == 0x202F || code == 0x205F || code == 0x3000)) {
      return 3;
    }
  }
  return 0;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Continues behind the inserted text, so a replacement is not searched again for the same
    // entity. `from` must not be empty.
    at += to.size();
  }
}

// The two descriptions have separate slots so that an og: or twitter: one wins over the plain one
// wherever they stand in the page.
enum class Slot { title, rich_desc, plain_desc, site, image, none };

Slot slot_of(std::string_view key) {
  if (key == "og:title" || key == "twitter:title") {
    return Slot::title;
  }
  if (key == "og:description" || key == "twitter:description") {
    return Slot::rich_desc;
  }
  if (key == "description") {
    return Slot::plain_desc;
  }
  if (key == "og:site_name") {
    return Slot::site;
  }
  if (key == "og:image" || key == "og:image:url" || key == "twitter:image" || key == "og:image:secure_url") {
    return Slot::image;
  }
  return Slot::none;
}

}  // namespace

// `name` must be given in lower case, since it is looked up in the lowered copy; the value keeps
// the case of the original.
std::optional<std::string> html_attribute(std::string_view tag, std::string_view name) {
  const std::string lower = ascii_lower(tag);
  std::size_t from = 0;
  while (true) {
    const std::size_t at = lower.find(name, from);
    if (at == std::string::npos) {
      return std::nullopt;
    }
    from = at + 1;
    // Without this, "content" would be found inside "data-content".
    if (at > 0 && !is_ascii_blank(lower[at - 1])) {
      continue;
    }
    std::size_t i = at + name.size();
    while (i < lower.size() && is_ascii_blank(lower[i])) {
      ++i;
    }
    // The word stood there without "=", so it was no attribute with a value; the search goes on
    // behind it.
    if (i >= lower.size() || lower[i] != '=') {
      continue;
    }
    ++i;
    while (i < tag.size() && is_ascii_blank(tag[i])) {
      ++i;
    }
    if (i >= tag.size()) {
      return std::nullopt;
    }
    if (tag[i] == '"' || tag[i] == '\'') {
      const std::size_t close = tag.find(tag[i], i + 1);
      if (close == std::string_view::npos) {
        return std::nullopt;
      }
      return std::string(tag.substr(i + 1, close - i - 1));
    }
    std::size_t end = i;
    while (end < tag.size() && tag[end] != '>' && white_space_at(tag, end) == 0) {
      ++end;
    }
    return std::string(tag.substr(i, end - i));
  }
}

std::string decode_html_text(std::string_view text) {
  std::string decoded(text);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kEntities = {{
      {"&amp;", "&"},
      {"&quot;", "\""},
      {"&#39;", "'"},
      {"&#039;", "'"},
      {"&apos;", "'"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&nbsp;", " "},
  }};
  // The order matters: "&amp;lt;" first becomes "&lt;" and later "<". "&nbsp;" turns into a plain
  // blank and is then collapsed with the others.
  for (const auto& [entity, character] : kEntities) {
    replace_all(decoded, entity, character);
  }
  std::string joined;
  for (std::string_view piece : text::split_white_space(decoded)) {
    if (!joined.empty()) {
      joined += ' ';
    }
    joined += piece;
  }
  return joined;
}

PreviewPage parse_preview_html(std::string_view page) {
  const std::string lower = ascii_lower(page);
  std::optional<std::string> meta_title;
  std::optional<std::string> rich_desc;
  std::optional<std::string> plain_desc;
  std::string site;
  std::optional<std::string> image;
  std::size_t from = 0;
  while (true) {
    const std::size_t start = lower.find("<meta", from);
    if (start == std::string::npos) {
      break;
    }
    // A tag that never closes, as at the end of a cut page, is read up to the end of the text and
    // is the last one.
    const std::size_t close = lower.find('>', start);
    const std::string_view tag =
        page.substr(start, close == std::string::npos ? std::string_view::npos : close - start);
    auto key = html_attribute(tag, "property");
    if (!key) {
      key = html_attribute(tag, "name");
    }
    if (auto content = html_attribute(tag, "content"); content && key) {
      switch (slot_of(ascii_lower(*key))) {
        case Slot::title:
          // value_or keeps what is already there, so the first tag in the page wins, even one with
          // empty content.
          meta_title = meta_title.value_or(*content);
          break;
        case Slot::rich_desc:
          rich_desc = rich_desc.value_or(*content);
          break;
        case Slot::plain_desc:
          plain_desc = plain_desc.value_or(*content);
          break;
        case Slot::site:
          // Decoded at once, so a name made only of blanks leaves the place open for a later tag.
          if (site.empty()) {
            site = decode_html_text(*content);
          }
          break;
        case Slot::image:
          image = image.value_or(*content);
          break;
        case Slot::none:
          break;
      }
    }
    if (close == std::string::npos) {
      break;
    }
    from = std::max(close, start + 5);
  }
  std::optional<std::string> title_element;
  // Used only when the opening tag, its ">" and the closing tag are all found; a title cut off
  // midway is ignored.
  if (const std::size_t open = lower.find("<title"); open != std::string::npos) {
    if (const std::size_t gt = lower.find('>', open); gt != std::string::npos) {
      if (const std::size_t end = lower.find("</title", gt); end != std::string::npos) {
        title_element = std::string(page.substr(gt + 1, end - gt - 1));
      }
    }
  }
  PreviewPage result;
  result.title = std::string(
      text::first_scalars(decode_html_text(meta_title.value_or(title_element.value_or(""))), kTitleLength));
  result.desc = std::string(
      text::first_scalars(decode_html_text(rich_desc.value_or(plain_desc.value_or(""))), kDescLength));
  result.site = std::move(site);
  result.image = std::move(image);
  return result;
}

}  // namespace brelk::attachments
