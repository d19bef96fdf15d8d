#pragma once

#include <map>
#include <string>

#include "base/records/notify_rules.h"
#include "core/state/key_changes.h"

namespace brelk::state {

// The notification rules by room or server id. Every write of a rule is counted in `changes`: a whole new
// set of rules counts the ids whose rule it changes.
class NotifyRuleTable {
 public:
  using Map = std::map<std::string, records::Rule>;

  NotifyRuleTable& operator=(Map rules);
  // The id's rule to change, made when it has none.
  records::Rule& operator[](const std::string& id);
  void clear();

  const Map& rules() const { return rules_; }
  Map::const_iterator find(const std::string& id) const { return rules_.find(id); }
  Map::const_iterator end() const { return rules_.end(); }
  bool empty() const { return rules_.empty(); }

  const KeyChanges& changes() const { return changes_; }

 private:
  Map rules_;
  KeyChanges changes_;
};

}  // namespace brelk::state
