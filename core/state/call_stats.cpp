/*
 * Rounds call figures to one decimal, refusing NaN, infinities and values whose tenfold overflows
 * a float.
 */
#include "core/state/call_stats.h"

#include <cmath>

namespace brelk::state {

std::optional<double> one_decimal(float value) {
  const float rounded = std::round(value * 10.0F) / 10.0F;
  if (!std::isfinite(rounded)) {
    return std::nullopt;
  }
  return static_cast<double>(rounded);
}

}  // namespace brelk::state
