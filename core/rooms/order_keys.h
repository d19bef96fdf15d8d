#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The `order` texts of a server's channel links: which ones are usable keys, and the fewest rewrites that
// make the stored texts sort in a wanted order. Pure.
namespace brelk::rooms {

// 1..40 characters of 0-9 and a-z, not ending in "0".
bool is_order_key(std::string_view text);

// For each wanted child, in order, its current text when that is a usable key.
std::vector<std::optional<std::string>> valid_child_orders(const std::vector<std::string>& wanted,
                                                           const std::map<std::string, std::string>& current);

// A text between `lower` ("" for no bound) and `upper` (none for no bound). Between two usable keys the
// result sorts strictly between them; it may end in "0".
std::string order_key_between(std::string_view lower, std::optional<std::string_view> upper);

// The children (in wanted order) that need a new key, with that key: the longest strictly increasing run
// of current keys stays, every other child gets a key between its neighbours.
std::vector<std::pair<std::string, std::string>> plan_child_order(
    const std::vector<std::string>& wanted, const std::map<std::string, std::string>& current);

}  // namespace brelk::rooms
