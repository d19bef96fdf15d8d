#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::matrix::crypto {

// Matrix canonical JSON: keys in code-point order, no white space, UTF-8 unescaped.
std::string canonical_json(const nlohmann::json& value);

// Adds `signatures[user_id][key_id]`, signing the object without its "signatures" and "unsigned".
Result<void> sign_json(nlohmann::json& object, std::string_view user_id, std::string_view key_id,
                       const std::function<Result<std::string>(std::string_view)>& sign);

// Checks the signature of `user_id`'s `key_id` (for example "ed25519:DEVICE") made with `public_key`.
bool verify_json_signature(const nlohmann::json& object, std::string_view user_id, std::string_view key_id,
                           std::string_view public_key);

}  // namespace brelk::matrix::crypto
