/*
 * Checks that policies are kept apart per user id: recording two accounts changes their answers,
 * while a third still gets the start value.
 */
#include "core/people/invite_policies.h"

#include <gtest/gtest.h>

namespace brelk::people {
namespace {

using records::InvitePolicy;

TEST(InvitePolicies, AnAccountWithoutARecordedPolicyAsksNeverAutoJoins) {
  InvitePolicies policies;
  EXPECT_EQ(policies.of("@a:x"), InvitePolicy::everyone);
  policies.set("@a:x", InvitePolicy::auto_);
  policies.set("@b:x", InvitePolicy::nobody);
  EXPECT_EQ(policies.of("@a:x"), InvitePolicy::auto_);
  EXPECT_EQ(policies.of("@b:x"), InvitePolicy::nobody);
  EXPECT_EQ(policies.of("@c:x"), InvitePolicy::everyone);
}

}  // namespace
}  // namespace brelk::people
