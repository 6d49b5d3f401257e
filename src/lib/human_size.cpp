/*
 * Formats byte counts with 1000-based units and one decimal place.
 */
#include "lib/human_size.hpp"

#include <array>

#include <fmt/format.h>

namespace vlk {

std::string human_size(std::uint64_t bytes) {
  if (bytes < 1000) return fmt::format("{} B", bytes);
  static constexpr std::array<const char*, 4> UNITS = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // The loop stops at TB, so 5e15 bytes prints as "5000.0 TB"; 999999 bytes stays in KB and rounds
  // to "1000.0 KB".
  while (value >= 1000.0 && unit + 1 < UNITS.size()) {
    value /= 1000.0;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, UNITS[unit]);
}

}  // namespace vlk
