/*
 * Decides which log records pass, from a comma-separated list of directives such as
 * "warn,net=debug". Parsing turns the text into pairs of target and level, sorted from the longest
 * target to the shortest. The check walks them in that order and the first match decides, so the
 * most specific directive wins. A malformed directive is skipped, and reported if a reporter was
 * given; the valid ones around it still count.
 */
#include "base/log/filter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "base/env/env.h"

namespace brelk::log {
namespace {

// Keeps two kinds of nothing apart: parse_level returns nullopt for text that names no level, and
// a ParsedLevel holding nullopt for the valid level "off".
struct ParsedLevel {
  std::optional<Level> maximum;  // nullopt: off
};

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Names in any letter case, or the numbers 0 (off) to 5 (trace).
std::optional<ParsedLevel> parse_level(std::string_view text) {
  static constexpr std::pair<std::string_view, std::optional<Level>> kNames[] = {
      {"trace", Level::trace}, {"debug", Level::debug}, {"info", Level::info}, {"warn", Level::warn},
      {"error", Level::error}, {"off", std::nullopt},   {"5", Level::trace},   {"4", Level::debug},
      {"3", Level::info},      {"2", Level::warn},      {"1", Level::error},   {"0", std::nullopt},
  };
  for (const auto& [name, level] : kNames) {
    if (equals_ignoring_case(text, name)) {
      return ParsedLevel{level};
    }
  }
  return std::nullopt;
}

bool is_target(std::string_view text) {
  // all_of is true for empty text, so that is refused separately; otherwise "=debug" would pass as
  // a directive for every target.
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-';
  });
}

std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool target_matches(std::string_view directive, std::string_view target) {
  if (directive.empty()) {
    return true;
  }
  if (!target.starts_with(directive)) {
    return false;
  }
  // A prefix counts only at a "::" boundary: "net" matches "net" and "net::http" but not
  // "network".
  std::string_view rest = target.substr(directive.size());
  return rest.empty() || rest.starts_with("::");
}

}  // namespace

Filter Filter::parse(std::string_view directives, const Report& report) {
  Filter filter;
  auto complain = [&](std::string_view directive, std::string_view reason) {
    if (report) {
      report(fmt::format("log filter: ignoring `{}`: {}", directive, reason));
    }
  };

  while (true) {
    std::size_t comma = directives.find(',');
    // Without a comma, npos as the length takes the whole rest. Blank entries, as in
    // "info,,net=debug", are dropped without a report.
    std::string_view text = trim(directives.substr(0, comma));
    if (!text.empty()) {
      std::optional<Directive> parsed;
      std::size_t equals = text.find('=');
      if (text.find_first_of("[{") != std::string_view::npos) {
        complain(text, "span filters are not supported");
      } else if (equals == std::string_view::npos) {
        // Levels are tried first, so "info" or "3" alone is never taken for a target. Another
        // valid word, such as "net", enables that target down to trace.
        if (auto level = parse_level(text)) {
          parsed = Directive{"", level->maximum};
        } else if (is_target(text)) {
          parsed = Directive{std::string(text), Level::trace};
        } else {
          complain(text, "not a level or a target");
        }
      } else {
        std::string_view target = text.substr(0, equals);
        // Only the ends of a directive are trimmed: "net = debug" keeps a blank after "net" and is
        // refused as an invalid target.
        auto level = parse_level(text.substr(equals + 1));
        if (!is_target(target)) {
          complain(text, "invalid target");
        } else if (!level) {
          complain(text, "invalid level (expected trace, debug, info, warn, error or off)");
        } else {
          parsed = Directive{std::string(target), level->maximum};
        }
      }
      if (parsed) {
        // A later directive for the same target replaces the earlier one.
        std::erase_if(filter.directives_, [&](const Directive& d) { return d.target == parsed->target; });
        filter.directives_.push_back(std::move(*parsed));
      }
    }
    if (comma == std::string_view::npos) {
      break;
    }
    directives.remove_prefix(comma + 1);
  }

  // Reached with empty text or when every entry was refused: errors still get through.
  if (filter.directives_.empty()) {
    filter.directives_.push_back(Directive{"", Level::error});
  }
  // Two different targets of equal length cannot both match one record, so their order among
  // themselves does not matter.
  std::ranges::stable_sort(filter.directives_, std::greater{},
                           [](const Directive& d) { return d.target.size(); });
  return filter;
}

Filter Filter::default_filter() {
  return parse(kDefaultDirectives, {});
}

Filter Filter::from_environment(const Report& report) {
  std::optional<std::string> value = env::get(kFilterVariable);
  // An empty value is not replaced by the defaults; it is parsed and leaves errors only.
  if (!value || !is_valid_utf8(*value)) {
    return default_filter();
  }
  return parse(*value, report);
}

bool Filter::enabled(Level level, std::string_view target) const {
  for (const Directive& d : directives_) {
    if (target_matches(d.target, target)) {
      // An "off" directive also ends the search: with "info,net=off" a record of "net" is refused,
      // although the shorter directive would let it pass.
      return d.maximum && level >= *d.maximum;
    }
  }
  // Without a directive for all targets, unmatched ones stay silent: "net=debug" alone shows
  // nothing of "db".
  return false;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t point = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      point = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      point = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      point = byte & 0x07;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
    // is not read past it.
    if (i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      // Each continuation byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 = 0xE9.
      point = (point << 6) | (next & 0x3F);
    }
    // Indexed by sequence length. C0 80 decodes to 0, below the 0x80 that two bytes must reach,
    // and is refused as overlong; surrogates and values above 0x10FFFF fail as well.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace brelk::log
