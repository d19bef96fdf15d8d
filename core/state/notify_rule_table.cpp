#include "core/state/notify_rule_table.h"

namespace brelk::state {

NotifyRuleTable& NotifyRuleTable::operator=(Map rules) {
  // Both are ordered by id: one walk finds every id whose rule came, went or changed.
  auto old = rules_.begin();
  auto now = rules.begin();
  while (old != rules_.end() || now != rules.end()) {
    if (now == rules.end() || (old != rules_.end() && old->first < now->first)) {
      changes_.written((old++)->first);
    } else if (old == rules_.end() || now->first < old->first) {
      changes_.written((now++)->first);
    } else {
      if (!(old->second == now->second)) {
        changes_.written(now->first);
      }
      ++old;
      ++now;
    }
  }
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
