// Sums that stop at the type's largest value instead of wrapping round, for
// counters and scores fed by input that may be huge. Pure and constexpr.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace vlk {

// The type is named, not deduced, so a literal operand cannot pick it:
// add_saturating(count, 1) counts in 64 bits, add_saturating<std::uint32_t>
// in 32.
template <std::unsigned_integral T = std::uint64_t>
constexpr T add_saturating(std::type_identity_t<T> a, std::type_identity_t<T> b) {
  return a > std::numeric_limits<T>::max() - b ? std::numeric_limits<T>::max() : a + b;
}

}  // namespace vlk
