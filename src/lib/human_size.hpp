// Byte counts as people read them: "999 B", "1.0 KB", "1000.0 KB" (the unit
// is chosen before rounding), up to TB, which also holds anything larger.
#pragma once

#include <cstdint>
#include <string>

namespace vlk {

std::string human_size(std::uint64_t bytes);

}  // namespace vlk
