#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/runtime/task.h"

namespace brelk::matrix {
class Client;
}

// A voice channel's shared metadata: its member limit and its status line, as state events of its room.
namespace brelk::voice {

inline constexpr std::string_view kVoiceLimitType = "org.zorv.brelk.voice_limit";
inline constexpr std::string_view kVoiceStatusType = "org.zorv.brelk.voice_status";

// The words of `text` (split at Unicode white space) joined by one space, cut to 120 characters.
std::string clean_status_text(std::string_view text);

// Writes one state event with state key "" once, no retry; a failure is labelled "<type> в <room>".
rt::Task<Result<void>> put_voice_meta_state(std::shared_ptr<matrix::Client> client, std::string room_id,
                                            std::string type, nlohmann::json content);

// {"limit": min(limit, 99)}.
rt::Task<Result<void>> set_voice_limit(std::shared_ptr<matrix::Client> client, std::string room_id,
                                       std::uint32_t limit);

// Writes the cleaned status. Refused with M_FORBIDDEN, the channel's power levels (read from the server,
// not from this client's copy) are changed once so every member may set a status, and the write repeated.
rt::Task<Result<void>> set_voice_status(std::shared_ptr<matrix::Client> client, std::string room_id,
                                        std::string status);

}  // namespace brelk::voice
