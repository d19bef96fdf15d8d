#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log/log.h"

namespace brelk::log {

// The environment variable whose directives replace the built-in filter.
inline constexpr std::string_view kFilterVariable = "BRELK_LOG";

// Warnings everywhere, information from our own code, errors only from the two chatty crypto modules.
inline constexpr std::string_view kDefaultDirectives =
    "warn,brelk_core=info,zorv_brelk=info,brelk_matrix::crypto::backups=error,"
    "brelk_matrix::crypto::machine=error";

// Which levels pass for which targets. Built from comma-separated directives: a bare level
// ("debug"), a target ("brelk_core::sync", all levels) or target=level; "off" silences. The directive
// with the longest target that is a prefix of the event's target on a "::" boundary decides; bare levels
// apply where no target directive matches. With no directive at all only errors pass.
class Filter {
 public:
  // Receives one line for each directive that does not parse (the directive is skipped).
  using Report = std::function<void(const std::string&)>;

  static Filter parse(std::string_view directives, const Report& report);
  static Filter default_filter();

  // The variable's value when it is set and valid UTF-8 (empty counts as set), otherwise the default.
  static Filter from_environment(const Report& report);

  bool enabled(Level level, std::string_view target) const;

 private:
  struct Directive {
    std::string target;            // empty: applies to every target
    std::optional<Level> maximum;  // nullopt: off
  };

  std::vector<Directive> directives_;  // longest target first
};

bool is_valid_utf8(std::string_view text);

}  // namespace brelk::log
