/*
 * Keeps the latest invite policy per user id behind a mutex that both the writer and the reader
 * take, so calls from different threads cannot collide.
 */
#include "core/people/invite_policies.h"

namespace brelk::people {

void InvitePolicies::set(const std::string& user_id, records::InvitePolicy policy) {
  std::lock_guard lock(mutex_);
  policies_[user_id] = policy;
}

records::InvitePolicy InvitePolicies::of(const std::string& user_id) const {
  std::lock_guard lock(mutex_);
  auto found = policies_.find(user_id);
  return found != policies_.end() ? found->second : records::InvitePolicy::everyone;
}

}  // namespace brelk::people
