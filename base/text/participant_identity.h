#pragma once

#include <string>

namespace brelk {

// A call member's identity in the media room: the SHA-256 digest of the compact JSON array of the user
// id and the device id, in standard base64 without padding (43 characters). The token service names the
// participant by it, so a member's frame key is stored under the same text.
std::string participant_identity(const std::string& user_id, const std::string& device_id);

}  // namespace brelk
