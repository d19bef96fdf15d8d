/*
 * Puts one contract test to two stores, one in memory and one in the desktop keyring, both used
 * through the CredentialStore interface. Each case carries a name and a factory, so the store is
 * made inside the test body, after the check for a session bus. The test then takes one entry
 * through removal, two writes and removal again, reading it back in between, and leaves nothing
 * behind when it passes.
 */
#include "platform/os/credentials/credential_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace brelk::os {
namespace {

struct StoreCase {
  const char* name;
  std::function<std::unique_ptr<CredentialStore>()> make;
};

class CredentialStoreContract : public testing::TestWithParam<StoreCase> {};

TEST_P(CredentialStoreContract, WritesReplacesReadsAndRemovesOneEntry) {
  if (std::string(GetParam().name) == "secret_service" &&
      std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    GTEST_SKIP() << "no D-Bus session (run under scripts/with-test-services)";
  }
  auto store = GetParam().make();
  const std::string service = "org.zorv.brelk.test";
  const std::string account = "session-" + std::to_string(::getpid());
  // A keyring outlives the process, so an earlier run that stopped half-way under the same process
  // id could have left this entry.
  ASSERT_TRUE(store->remove(service, account));
  auto empty = store->read(service, account);
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_FALSE(*empty);

  ASSERT_TRUE(store->write(service, account, R"({"v":1,"store_pass":"первый"})"));
  ASSERT_TRUE(store->write(service, account, R"({"v":1,"store_pass":"второй"})"));
  EXPECT_EQ(store->read(service, account).value(),
            std::optional<std::string>(R"({"v":1,"store_pass":"второй"})"));
  EXPECT_EQ(store->read(service, "other").value(), std::nullopt);

  ASSERT_TRUE(store->remove(service, account));
  EXPECT_EQ(store->read(service, account).value(), std::nullopt);
  EXPECT_TRUE(store->remove(service, account));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, CredentialStoreContract,
    testing::Values(StoreCase{"memory", [] { return std::make_unique<MemoryCredentialStore>(); }},
                    StoreCase{"secret_service", [] { return make_secret_service_store(); }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace brelk::os
