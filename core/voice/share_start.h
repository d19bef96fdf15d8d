#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/runtime/executor.h"
#include "core/screen/screen_share.h"
#include "core/voice/voice_session.h"

namespace brelk::voice {

// A share in the call: at most four at once, running starts included (`share_limit`). A share whose start
// finishes after the call ended is stopped and never joins the dead call ("not in voice"). Once in the
// list, a share whose capture finished by itself (its window closed) is reported to `capture_ended` with
// its sid.
rt::Task<Result<std::shared_ptr<screen::ShareEntry>>> start_call_share(
    std::shared_ptr<VoiceSession> session, screen::ShareServices services, screen::ShareOptions options,
    rt::Executor executor, std::function<void(std::string)> capture_ended);

// Takes the share out of the call and stops it; false when the call has no share with that sid.
rt::Task<bool> stop_call_share(std::shared_ptr<VoiceSession> session, std::string sid);

}  // namespace brelk::voice
