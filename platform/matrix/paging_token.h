#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace brelk::matrix {

// The longest paging token (a timeline's `prev_batch`, a page's `start` or `end`) taken from an answer.
inline constexpr std::size_t kMaxPagingTokenBytes = 4096;

// The token under `key`, or nothing when it is missing, not a string, empty or longer than the tokens
// taken: a token too long to send would fail every later page of its room, so paging ends there instead.
std::optional<std::string> paging_token_at(const nlohmann::json& answer, std::string_view key);

}  // namespace brelk::matrix
