#pragma once

// Figures of one account size beside those of the smallest size, per room: 1.00 means the figure grows
// in step with the rooms, above it faster than linearly.

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace brelk::bench {

// "100,1000,10000" as sizes; an empty list where any part is not a positive number.
inline std::vector<int> parse_sizes(std::string_view text) {
  std::vector<int> sizes;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    int size = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), size);
    if (error != std::errc{} || end != part.data() + part.size() || size <= 0) {
      return {};
    }
    sizes.push_back(size);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return sizes;
}

// The cost per room of a duration (or size) at `rooms` over that at `base_rooms`.
inline double per_room_ratio(double figure, int rooms, double base_figure, int base_rooms) {
  if (base_figure <= 0 || rooms <= 0) {
    return 0;
  }
  return (figure / rooms) / (base_figure / base_rooms);
}

// The same for a rate over work that grows with the rooms (events per second): its cost per room is its
// inverse.
inline double per_room_rate_ratio(double rate, double base_rate) {
  return rate <= 0 ? 0 : base_rate / rate;
}

}  // namespace brelk::bench
