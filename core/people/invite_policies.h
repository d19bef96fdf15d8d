#pragma once

#include <map>
#include <mutex>
#include <string>

#include "base/records/settings_args.h"

namespace brelk::people {

// Each account's invite policy, as its session recorded it; kept for the process.
class InvitePolicies {
 public:
  void set(const std::string& user_id, records::InvitePolicy policy);
  // An account without a recorded policy gets the application state's start value, "everyone": an
  // invitation decided before the session recorded one is never joined by itself.
  records::InvitePolicy of(const std::string& user_id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, records::InvitePolicy> policies_;
};

}  // namespace brelk::people
