/*
 * Turns what is typed at sign-in into protocol values and makes random secrets. The functions
 * share no state and judge only the text's shape: no address is resolved and no account looked up.
 */
#include "core/account/sign_in_inputs.h"

#include <openssl/rand.h>

#include <array>

#include "base/text/base64.h"
#include "base/text/text.h"

namespace brelk::account {

std::string normalize_homeserver_url(std::string_view typed, std::string_view default_url) {
  std::string_view address = text::trim_white_space(typed);
  if (address.empty()) {
    return std::string(default_url);
  }
  const bool has_scheme = address.find("://") != std::string_view::npos;
  while (!address.empty() && address.back() == '/') {
    address.remove_suffix(1);
  }
  return has_scheme ? std::string(address) : "https://" + std::string(address);
}

nlohmann::json login_identifier(std::string_view user) {
  std::string_view trimmed = text::trim_white_space(user);
  auto at = trimmed.rfind('@');
  const bool email = !trimmed.empty() && trimmed.front() != '@' && at != std::string_view::npos &&
                     trimmed.substr(at + 1).find('.') != std::string_view::npos;
  if (email) {
    return {{"type", "m.id.thirdparty"}, {"medium", "email"}, {"address", text::to_lower(trimmed)}};
  }
  return {{"type", "m.id.user"}, {"user", std::string(trimmed)}};
}

Result<std::string> random_base64_token() {
  std::array<std::uint8_t, 32> bytes{};
  // RAND_bytes reports success only with 1; otherwise the buffer must not be used.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return fail("no secure random source");
  }
  return base64::encode_unpadded(bytes);
}

}  // namespace brelk::account
