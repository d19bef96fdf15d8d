/*
 * Turns successive snapshots of a world into journal lines and applies such lines to rebuild the
 * parts. The writing side remembers the JSON text of each value it has put out and compares the
 * next snapshot with it, so unchanged values cost no output. The reading side applies one parsed
 * line at a time and depends on the order the writer uses: a part's kind first, then an array's
 * length, then its elements.
 */
#include "testing/homeserver/world_journal.h"

namespace brelk::homeserver {

namespace {

// Compact output without line breaks keeps each value on one journal line. Invalid UTF-8 is
// replaced by U+FFFD, where the default handler would throw.
std::string text_of(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// `rest` is JSON text that starts with its own comma: "users" with ,"n":2 gives
// {"s":"users","n":2} and a newline.
std::string part_line(const std::string& part, const std::string& rest) {
  return "{\"s\":" + text_of(part) + rest + "}\n";
}

}  // namespace

std::string JournalMemory::lines_to(const json& snapshot) {
  std::string lines;
  for (const auto& [name, value] : snapshot.items()) {
    Part& part = parts_[name];
    const Kind kind = value.is_object() ? Kind::object : value.is_array() ? Kind::array : Kind::value;
    // A new part starts as an empty value, so an object or array seen for the first time counts as
    // a change of kind. It is first written as {} or [], and its contents follow as separate lines
    // below.
    if (kind != part.kind || kind == Kind::value) {
      const std::string text = text_of(kind == Kind::object  ? json::object()
                                       : kind == Kind::array ? json::array()
                                                             : value);
      if (kind != part.kind || text != part.text) {
        lines += part_line(name, ",\"v\":" + text);
      }
      // The part's old bytes leave the total before its memory is replaced. The min keeps the
      // unsigned total from wrapping below zero.
      live_size_ -= std::min(live_size_, part.text.size());
      for (const auto& [key, entry] : part.entries)
        live_size_ -= std::min(live_size_, entry.size());
      for (const auto& item : part.items)
        live_size_ -= std::min(live_size_, item.size());
      part = Part{.kind = kind, .text = text, .entries = {}, .items = {}};
      live_size_ += text.size();
    }
    if (kind == Kind::object) {
      // Entries that are gone from the snapshot get a line with a key and no value.
      for (auto kept = part.entries.begin(); kept != part.entries.end();) {
        if (value.contains(kept->first)) {
          ++kept;
          continue;
        }
        lines += part_line(name, ",\"k\":" + text_of(kept->first));
        live_size_ -= std::min(live_size_, kept->second.size());
        kept = part.entries.erase(kept);
      }
      for (const auto& [key, entry] : value.items()) {
        std::string text = text_of(entry);
        // A new key starts with empty text, which no JSON value has, so even null or "" is written
        // the first time.
        auto& kept = part.entries[key];
        if (kept == text)
          continue;
        lines += part_line(name, ",\"k\":" + text_of(key) + ",\"v\":" + text);
        live_size_ += text.size();
        live_size_ -= std::min(live_size_, kept.size());
        kept = std::move(text);
      }
    } else if (kind == Kind::array) {
      // The length goes out before the elements because the reader refuses an index outside the
      // array. Growing from 2 to 3 gives "n":3 and then "i":2; shrinking needs only the length.
      if (value.size() != part.items.size()) {
        for (std::size_t index = value.size(); index < part.items.size(); ++index)
          live_size_ -= std::min(live_size_, part.items[index].size());
        part.items.resize(value.size());
        lines += part_line(name, ",\"n\":" + std::to_string(value.size()));
      }
      for (std::size_t index = 0; index < value.size(); ++index) {
        std::string text = text_of(value[index]);
        auto& kept = part.items[index];
        if (kept == text)
          continue;
        lines += part_line(name, ",\"i\":" + std::to_string(index) + ",\"v\":" + text);
        live_size_ += text.size();
        live_size_ -= std::min(live_size_, kept.size());
        kept = std::move(text);
      }
    }
  }
  return lines;
}

Result<void> apply_journal_line(const json& line, json& parts) {
  if (!line.is_object() || !line.contains("s") || !line["s"].is_string())
    return fail("a line names no part");
  // An unknown name creates a null part, so an entry or element line fails unless a "v" line has
  // set the part up as an object or array.
  json& part = parts[line["s"].get<std::string>()];
  if (line.contains("k")) {
    if (!line["k"].is_string() || !part.is_object())
      return fail("an entry of a part that is not an object");
    if (line.contains("v"))
      part[line["k"].get<std::string>()] = line["v"];
    else
      part.erase(line["k"].get<std::string>());
    return {};
  }
  if (line.contains("i")) {
    // Negative numbers parse as signed and are refused here, before the index is compared with the
    // size.
    if (!line["i"].is_number_unsigned() || !part.is_array() || line["i"].get<std::size_t>() >= part.size() ||
        !line.contains("v"))
      return fail("an element outside its array");
    part[line["i"].get<std::size_t>()] = line["v"];
    return {};
  }
  if (line.contains("n")) {
    if (!line["n"].is_number_unsigned() || !part.is_array())
      return fail("a length of a part that is not an array");
    const auto length = line["n"].get<std::size_t>();
    while (part.size() > length)
      part.erase(part.size() - 1);
    // Padding with null gives the element lines that follow a place to write to.
    while (part.size() < length)
      part.push_back(nullptr);
    return {};
  }
  // Tested last because entry and element lines carry a "v" as well; here it replaces the whole
  // part.
  if (!line.contains("v"))
    return fail("a line with nothing to apply");
  part = line["v"];
  return {};
}

}  // namespace brelk::homeserver
