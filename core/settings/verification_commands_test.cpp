/*
 * Tests the verification commands between two devices of one account, desktop and laptop, on the
 * test homeserver. Nothing travels between them by itself: each test syncs the devices by hand, so
 * it decides which side has seen what when a command runs. Refusals are compared by their full
 * text, with an empty string for success.
 */
#include "core/settings/verification_commands.h"

#include <gtest/gtest.h>

#include "core/account/session/encrypted_devices.h"
#include "platform/matrix/encryption.h"

namespace brelk::settings {
namespace {

using matrix::crypto::VerificationState;

class VerificationCommandsTest : public account::testing::AliceAndBobTest {
 protected:
  // Syncs both devices in turns, as an answer sent by one is seen by the other only at its next
  // sync.
  void exchange() {
    for (int i = 0; i < 3; ++i) {
      devices_.sync(laptop_);
      devices_.sync(desktop_);
    }
  }
  std::string error_of(Result<std::string> result) { return result ? "" : result.error().chain_text(); }
  std::string error_of(Result<void> result) { return result ? "" : result.error().chain_text(); }

  account::testing::EncryptedDevice& desktop_ = devices_.sign_in("alice", "alice-pw", "desktop");
  account::testing::EncryptedDevice& laptop_ = devices_.sign_in("alice", "alice-pw", "laptop");
};

TEST_F(VerificationCommandsTest, RefusalsNameWhatIsMissing) {
  EXPECT_EQ(error_of(run(verify_device(desktop_.encryption, "NO_SUCH_DEVICE"))),
            "у устройства нет ключей шифрования — сверить нельзя");
  // An id that belongs to no flow has no state, which both commands treat as a flow that is over.
  EXPECT_EQ(error_of(run(verify_confirm(desktop_.encryption, "made-up", true))), "сверка уже закончилась");
  EXPECT_EQ(error_of(run(verify_accept(desktop_.encryption, "made-up"))), "сверка уже закончилась");
  EXPECT_EQ(error_of(run(verify_this_device(*desktop_.client, desktop_.encryption))),
            "у учётки нет ключа подписи — создайте ключ восстановления");
  run(verify_cancel(desktop_.encryption, "made-up"));  // nothing to cancel is no error
}

TEST_F(VerificationCommandsTest, AVerdictWaitsForTheComparisonAndAMismatchEndsTheFlow) {
  // verify_device looks the laptop up among the devices the desktop knows, hence a sync before it.
  devices_.sync(desktop_);
  auto flow = run(verify_device(desktop_.encryption, laptop_.client->session()->device_id));
  ASSERT_TRUE(flow) << flow.error().chain_text();
  // The laptop has not answered yet, so a verdict is too early and is refused.
  EXPECT_EQ(error_of(run(verify_confirm(desktop_.encryption, *flow, true))), "сверка уже закончилась");

  devices_.sync(laptop_);
  ASSERT_EQ(error_of(run(verify_accept(laptop_.encryption, *flow))), "");
  exchange();
  // Makes sure there is a comparison, so that the mismatch below is accepted as a verdict.
  ASSERT_EQ(laptop_.encryption->verification_state(*flow), VerificationState::keys_exchanged);

  // An empty error here means the mismatch was delivered as a cancel; the exchange after it
  // carries that to the desktop.
  ASSERT_EQ(error_of(run(verify_confirm(laptop_.encryption, *flow, false))), "");
  exchange();
  EXPECT_EQ(laptop_.encryption->verification_state(*flow), VerificationState::cancelled);
  EXPECT_EQ(desktop_.encryption->verification_state(*flow), VerificationState::cancelled);
  EXPECT_EQ(error_of(run(verify_confirm(desktop_.encryption, *flow, true))), "сверка уже закончилась");
}

}  // namespace
}  // namespace brelk::settings
