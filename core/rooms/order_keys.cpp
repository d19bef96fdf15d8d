/*
 * Treats order keys as base-36 fractions compared as plain text, and works out which children need
 * a new one. Planning filters the current texts into usable keys, finds their longest strictly
 * increasing run, then walks the wanted list and generates a key for each child outside that run.
 * A new key becomes the lower bound for the next child, so neighbours that are both rewritten
 * still sort in order.
 */
#include "core/rooms/order_keys.h"

#include <algorithm>

namespace brelk::rooms {

namespace {

// Ascending in character code too, so comparing digit values agrees with comparing texts.
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kMaxKeyLength = 40;
constexpr int kBase = 36;

// The digit value of a character; none outside the alphabet.
std::optional<int> digit(char c) {
  auto at = kDigits.find(c);
  return at == std::string_view::npos ? std::nullopt : std::optional<int>(static_cast<int>(at));
}

}  // namespace

bool is_order_key(std::string_view text) {
  // The empty check must come before back(). A final "0" is refused because no text of this
  // alphabet sorts between "a" and "a0".
  return !text.empty() && text.size() <= kMaxKeyLength && text.back() != '0' &&
         std::ranges::all_of(text, [](char c) { return digit(c).has_value(); });
}

std::vector<std::optional<std::string>> valid_child_orders(
    const std::vector<std::string>& wanted, const std::map<std::string, std::string>& current) {
  std::vector<std::optional<std::string>> keys;
  keys.reserve(wanted.size());
  for (const std::string& child : wanted) {
    auto found = current.find(child);
    keys.push_back(found != current.end() && is_order_key(found->second) ? std::optional(found->second)
                                                                         : std::nullopt);
  }
  return keys;
}

std::string order_key_between(std::string_view lower, std::optional<std::string_view> upper) {
  if (upper && !lower.empty() && !upper->empty()) {
    // A shared prefix is kept and only the rest is split: "a" and "ab" become "" and "b", which
    // give "5", so "a5".
    const std::size_t shared =
        static_cast<std::size_t>(std::ranges::mismatch(lower, *upper).in1 - lower.begin());
    if (shared > 0) {
      return std::string(lower.substr(0, shared)) +
             order_key_between(lower.substr(shared), upper->substr(shared));
    }
  }
  const int a = lower.empty() ? 0 : digit(lower.front()).value_or(0);
  const bool no_upper = !upper || upper->empty();
  if (!lower.empty() && lower.front() == 'z' && no_upper) {
    return "z" + order_key_between(lower.substr(1), std::nullopt);
  }
  std::optional<int> d;
  if (no_upper) {
    // One past "z", so that "z" stays reachable: after "y" (34) comes (34 + 36) / 2 = 35.
    d = kBase;
  } else if (auto first = digit(upper->front()); first && *first >= 2) {
    d = first;
  }
  if (d && *d > a + 1) {
    return std::string(1, kDigits[static_cast<std::size_t>((a + *d) / 2)]);
  }
  // No digit fits between, but the first character of a longer upper sorts below it: "6" for "5"
  // and "6x".
  if (upper && upper->size() >= 2) {
    return std::string(1, upper->front());
  }
  // Keeping lower's digit already stays below upper, so the rest has no upper bound: "a" and "b"
  // give "ai".
  return kDigits[static_cast<std::size_t>(a)] +
         order_key_between(lower.empty() ? lower : lower.substr(1), std::nullopt);
}

std::vector<std::pair<std::string, std::string>> plan_child_order(
    const std::vector<std::string>& wanted, const std::map<std::string, std::string>& current) {
  const auto keys = valid_child_orders(wanted, current);
  const std::size_t n = wanted.size();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> length(n, 0);
  std::vector<std::size_t> previous(n, kNone);
  std::size_t best = kNone;
  for (std::size_t i = 0; i < n; ++i) {
    if (!keys[i]) {
      continue;
    }
    length[i] = 1;
    for (std::size_t j = 0; j < i; ++j) {
      // Strict, so of two equal keys only one can stay.
      if (keys[j] && *keys[j] < *keys[i] && length[j] + 1 > length[i]) {
        length[i] = length[j] + 1;
        previous[i] = j;
      }
    }
    if (best == kNone || length[i] > length[best]) {
      best = i;
    }
  }
  std::vector<bool> kept(n, false);
  // Without a usable key `best` is still kNone: nothing is kept and every child gets a new key.
  for (std::size_t at = best; at != kNone; at = previous[at]) {
    kept[at] = true;
  }

  std::vector<std::pair<std::string, std::string>> plan;
  std::string lower;
  for (std::size_t i = 0; i < n; ++i) {
    if (kept[i]) {
      lower = *keys[i];
      continue;
    }
    std::optional<std::string_view> upper;
    for (std::size_t next = i + 1; next < n; ++next) {
      if (kept[next]) {
        upper = *keys[next];
        break;
      }
    }
    std::string key = order_key_between(lower, upper);
    plan.emplace_back(wanted[i], key);
    lower = std::move(key);
  }
  return plan;
}

}  // namespace brelk::rooms
