#include "core/state/notify_rule_table.h"

#include "core/state/ordered_differences.h"

namespace brelk::state {

NotifyRuleTable& NotifyRuleTable::operator=(Map rules) {
  // Both are ordered by id: one walk finds every id whose rule came, went or changed.
  for_each_difference(rules_, rules, [&](const std::string& id) { changes_.written(id); });
  rules_ = std::move(rules);
  return *this;
}

records::Rule& NotifyRuleTable::operator[](const std::string& id) {
  changes_.written(id);
  return rules_[id];
}

void NotifyRuleTable::clear() {
  rules_.clear();
  changes_.all_written();
}

}  // namespace brelk::state
