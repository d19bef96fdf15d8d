#pragma once

#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/matrix/client.h"

namespace brelk::matrix {
class Encryption;
}

// The user's side of device verification: start a flow, answer one, give the verdict on the emoji. What
// follows reaches the page as the flow's records, which the session's verification watch sends.
namespace brelk::settings {

// Asks the account's other devices to verify this one; answers the flow id.
rt::Task<Result<std::string>> verify_this_device(matrix::Client& client,
                                                 std::shared_ptr<matrix::Encryption> encryption);
// Asks one other device of the account to be verified by this one; answers the flow id.
rt::Task<Result<std::string>> verify_device(std::shared_ptr<matrix::Encryption> encryption,
                                            std::string device_id);
// The emoji match (confirm) or do not (cancel with m.mismatched_sas).
rt::Task<Result<void>> verify_confirm(std::shared_ptr<matrix::Encryption> encryption, std::string flow_id,
                                      bool matches);
rt::Task<Result<void>> verify_accept(std::shared_ptr<matrix::Encryption> encryption, std::string flow_id);
// Ends a flow; an unknown or finished one is no error.
rt::Task<void> verify_cancel(std::shared_ptr<matrix::Encryption> encryption, std::string flow_id);

}  // namespace brelk::settings
