/*
 * Reads a paging token out of a server's answer, turning whatever cannot serve as one into
 * nothing.
 */
#include "platform/matrix/paging_token.h"

#include "base/log/log.h"

namespace brelk::matrix {

namespace {
constexpr std::string_view kLogTarget = "brelk_matrix::paging";
}  // namespace

std::optional<std::string> paging_token_at(const nlohmann::json& answer, std::string_view key) {
  if (!answer.is_object()) {
    return std::nullopt;
  }
  const auto found = answer.find(key);
  if (found == answer.end() || !found->is_string()) {
    return std::nullopt;
  }
  const auto& token = found->get_ref<const std::string&>();
  if (token.empty()) {
    return std::nullopt;
  }
  // The limit itself passes: 4096 bytes are taken, 4097 are not. The log gives the key and the
  // sizes, not the token.
  if (token.size() > kMaxPagingTokenBytes) {
    LOG_WARN("matrix: a paging token `{}` of {} bytes is over the {} taken; paging ends there", key,
             token.size(), kMaxPagingTokenBytes);
    return std::nullopt;
  }
  return token;
}

}  // namespace brelk::matrix
