/*
 * Checks that the classic groups end the list and that the hybrid one leads it exactly when the
 * linked OpenSSL supports it.
 */
#include "platform/http/tls.h"

#include <gtest/gtest.h>

namespace brelk::http {
namespace {

TEST(TlsGroupsTest, ClassicGroupsAlwaysOfferedHybridOnlyWhenKnown) {
  const std::string groups = tls_groups();
  EXPECT_TRUE(groups.ends_with("X25519:P-256:P-384")) << groups;
  EXPECT_EQ(groups.starts_with("X25519MLKEM768:"), tls_hybrid_group_supported()) << groups;
}

}  // namespace
}  // namespace brelk::http
