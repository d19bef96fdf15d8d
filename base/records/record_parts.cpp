/*
 * Builds JSON records from shared pieces of text, compares them, and works on finished record text
 * by scanning it instead of parsing it into a tree. The add calls give each value one layout, with
 * brackets, commas and keys in front of the pieces and the closing text after them; writing,
 * same_text and changed_pieces all depend on that layout. object_members goes the other way and
 * cuts text into views, with kNowhere from the scanning helpers ending as an empty optional.
 * merged_record then joins the views of two records into new text.
 */
#include "base/records/record_parts.h"

#include <algorithm>

#include "base/records/json_text.h"

namespace brelk::records {

void RecordParts::add(std::string key, std::shared_ptr<const std::string> value) {
  Member member{std::move(key), {}, {}};
  // One piece with nothing before or after it: the empty `after` is how changed_pieces tells such
  // a value from a list or map.
  member.pieces.push_back({{}, std::move(value)});
  members_.push_back(std::move(member));
}

// The names are copied, escaped, into the pieces, so their views need to last just for the call;
// the texts are shared, not copied. Members "a" and "b" get the lead-ins `{"a":` and `,"b":`.
void RecordParts::add_object(
    std::string key,
    const std::vector<std::pair<std::string_view, std::shared_ptr<const std::string>>>& members) {
  Member member{std::move(key), {}, "}"};
  member.pieces.reserve(members.size());
  for (const auto& [name, text] : members) {
    std::string before(member.pieces.empty() ? "{" : ",");
    append_json_string(before, name);
    before.push_back(':');
    member.pieces.push_back({std::move(before), text});
  }
  if (member.pieces.empty()) {
    // The opening brace normally comes with the first piece, so with no pieces the closing text
    // has to supply both.
    member.after = "{}";
  }
  members_.push_back(std::move(member));
}

void RecordParts::add_array(std::string key, std::vector<std::shared_ptr<const std::string>> items) {
  Member member{std::move(key), {}, items.empty() ? "[]" : "]"};
  member.pieces.reserve(items.size());
  for (auto& item : items) {
    member.pieces.push_back({member.pieces.empty() ? "[" : ",", std::move(item)});
  }
  members_.push_back(std::move(member));
}

void RecordParts::add(Member member) {
  members_.push_back(std::move(member));
}

const RecordParts::Member* RecordParts::find(std::string_view key) const {
  // A linear search that gives the first match if a key was added twice. The pointer goes into
  // members_, so a later add may leave it dangling.
  const auto found = std::ranges::find(members_, key, &Member::key);
  return found != members_.end() ? &*found : nullptr;
}

std::string RecordParts::text() const {
  return text_of([](const Member&) { return true; });
}

std::size_t RecordParts::size_of(const Member& member) {
  // The 4 covers the key's two quotes, its colon and a comma. Escapes in the key are not counted,
  // which is fine because the sum just sizes a reserve. Key "a" with text "1" counts 1 + 4 + 1 =
  // 6.
  std::size_t bytes = member.key.size() + 4 + member.after.size();
  for (const Piece& piece : member.pieces) {
    bytes += piece.before.size() + piece.text->size();
  }
  return bytes;
}

void RecordParts::append(std::string& out, const Member& member) {
  // `out` already holds the opening "{", so a size above 1 means a member was written before this
  // one.
  if (out.size() > 1) {
    out.push_back(',');
  }
  append_json_string(out, member.key);
  out.push_back(':');
  for (const Piece& piece : member.pieces) {
    out += piece.before;
    out += *piece.text;
  }
  out += member.after;
}

// Layout counts as well as text: `[1]` added as a single value and `[1]` built by add_array differ
// here, since one closes with nothing and the other with "]".
bool same_text(const RecordParts::Member& a, const RecordParts::Member& b) {
  if (a.key != b.key || a.after != b.after || a.pieces.size() != b.pieces.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.pieces.size(); ++i) {
    const RecordParts::Piece& left = a.pieces[i];
    const RecordParts::Piece& right = b.pieces[i];
    // The pointers are compared first, so the texts are read just when two pieces do not share one
    // string.
    if (left.before != right.before || (left.text != right.text && *left.text != *right.text)) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> changed_pieces(const RecordParts::Member& now,
                                          const std::vector<const RecordParts::Member*>& held) {
  // An empty list or map closes with "[]" or "{}", a value of its own with nothing.
  const bool list = now.after == "]";
  if (!list && now.after != "}") {
    return std::nullopt;
  }
  for (const RecordParts::Member* was : held) {
    // Equal counts make the indexing by `i` below valid for each held member, and equal lead-ins
    // make index `i` mean the same key in all of them.
    if (was->after != now.after || was->pieces.size() != now.pieces.size()) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < now.pieces.size(); ++i) {
      if (was->pieces[i].before != now.pieces[i].before) {
        return std::nullopt;
      }
    }
  }
  std::string out = "{";
  for (std::size_t i = 0; i < now.pieces.size(); ++i) {
    const RecordParts::Piece& piece = now.pieces[i];
    // A piece is left out when it matches in all held members; one that differs is enough to send
    // it. With [1,2,30] now and [1,2,3] held, the result is {"2":30}. With nothing held, all_of is
    // true throughout and the result is "{}".
    const bool same = std::ranges::all_of(held, [&](const RecordParts::Member* was) {
      const RecordParts::Piece& before = was->pieces[i];
      return before.text == piece.text || *before.text == *piece.text;
    });
    if (same) {
      continue;
    }
    if (out.size() > 1) {
      out.push_back(',');
    }
    if (list) {
      out += '"' + std::to_string(i) + "\":";
    } else {
      out.append(piece.before, 1);  // the key and its colon, past the "{" or "," before them
    }
    out += *piece.text;
  }
  out.push_back('}');
  return out;
}

namespace {

constexpr std::size_t kNowhere = std::string_view::npos;

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) {
    ++at;
  }
  return at;
}

// Past the string that opens at `at`.
std::size_t string_end(std::string_view text, std::size_t at) {
  // Jumps from one quote or backslash to the next. A backslash skips the character after it too,
  // so `\"` does not end the string; a backslash at the very end steps past the text and yields
  // kNowhere.
  for (std::size_t i = at + 1; i < text.size();) {
    i = text.find_first_of("\"\\", i);
    if (i == kNowhere) {
      return kNowhere;
    }
    if (text[i] == '"') {
      return i + 1;
    }
    i += 2;
  }
  return kNowhere;
}

// Past the value that starts at `at`.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) {
    return kNowhere;
  }
  if (text[at] == '"') {
    return string_end(text, at);
  }
  if (text[at] == '{' || text[at] == '[') {
    // Both kinds of bracket share one depth count, and strings are stepped over whole so that
    // brackets inside them do not count.
    std::size_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        i = string_end(text, i);
        if (i == kNowhere) {
          return kNowhere;
        }
        // string_end gives the position after the closing quote, and the loop's own increment
        // would skip that character.
        --i;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) {
          return i + 1;
        }
      }
    }
    return kNowhere;
  }
  // A number or word runs to the next comma, closing bracket or blank and is not checked further.
  // An empty run is a failure, which rejects `{"a":}`.
  std::size_t end = at;
  while (end < text.size() && std::string_view(",}] \t\r\n").find(text[end]) == kNowhere) {
    ++end;
  }
  return end > at ? end : kNowhere;
}

}  // namespace

// The views point into `text`, which must outlive the result.
std::optional<std::vector<MemberText>> object_members(std::string_view text) {
  std::size_t at = skip_blanks(text, 0);
  if (at >= text.size() || text[at] != '{') {
    return std::nullopt;
  }
  std::vector<MemberText> members;
  at = skip_blanks(text, at + 1);
  if (at < text.size() && text[at] == '}') {
    return skip_blanks(text, at + 1) == text.size() ? std::optional(members) : std::nullopt;
  }
  for (;;) {
    if (at >= text.size() || text[at] != '"') {
      return std::nullopt;
    }
    const std::size_t key_end = string_end(text, at);
    if (key_end == kNowhere) {
      return std::nullopt;
    }
    const std::string_view key = text.substr(at, key_end - at);
    at = skip_blanks(text, key_end);
    if (at >= text.size() || text[at] != ':') {
      return std::nullopt;
    }
    at = skip_blanks(text, at + 1);
    const std::size_t end = value_end(text, at);
    if (end == kNowhere) {
      return std::nullopt;
    }
    members.push_back({key, text.substr(at, end - at)});
    at = skip_blanks(text, end);
    if (at < text.size() && text[at] == ',') {
      // Going round again demands a quote, so a comma right before the closing brace fails.
      at = skip_blanks(text, at + 1);
      continue;
    }
    if (at < text.size() && text[at] == '}') {
      return skip_blanks(text, at + 1) == text.size() ? std::optional(members) : std::nullopt;
    }
    return std::nullopt;
  }
}

std::optional<std::string> merged_record(std::string_view older, std::string_view newer) {
  auto before = object_members(older);
  auto after = object_members(newer);
  if (!before || !after) {
    return std::nullopt;
  }
  // Keys from object_members keep their quotes, so the name is quoted the same way before
  // comparing.
  std::string parts_key;
  append_json_string(parts_key, kChangedParts);
  if (std::ranges::any_of(*before, [&](const MemberText& member) { return member.key == parts_key; })) {
    return std::nullopt;
  }
  std::vector<MemberText> members = std::move(*after);
  const std::size_t given = members.size();
  for (const MemberText& member : *before) {
    // Recomputed on each pass because push_back may move the vector's storage. The range covers
    // the newer record's members alone, so its values win over older ones.
    const auto newest = members.begin() + static_cast<std::ptrdiff_t>(given);
    if (std::find_if(members.begin(), newest, [&](const MemberText& m) { return m.key == member.key; }) ==
        newest) {
      members.push_back(member);
    }
  }
  // The older record's leftovers were appended at the end, so sorting brings the keys back into
  // byte order, compared as quoted text.
  std::ranges::stable_sort(members, {}, &MemberText::key);
  std::size_t bytes = 2;
  for (const MemberText& member : members) {
    // The keys already include their quotes, so 2 covers the colon and a comma.
    bytes += member.key.size() + member.value.size() + 2;
  }
  std::string out;
  out.reserve(bytes);
  out.push_back('{');
  for (const MemberText& member : members) {
    if (out.size() > 1) {
      out.push_back(',');
    }
    out += member.key;
    out.push_back(':');
    out += member.value;
  }
  out.push_back('}');
  return out;
}

}  // namespace brelk::records
