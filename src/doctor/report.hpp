// The text form of the doctor's report: a heading with the name and
// version, one line per check (glyph, label padded to 24, detail in grey,
// wrapped under a 29-column indent on a terminal), and the verdict. Built
// styled; the colour-aware writer keeps or drops the styling.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "doctor/checks.hpp"

namespace vlk {

// The detail column's width for a terminal this wide: nothing off a terminal.
std::optional<std::uint64_t> detail_width(std::optional<std::uint64_t> terminal_columns);

std::string doctor_text(std::span<const Check> checks, bool plain, std::optional<std::uint64_t> detail_columns);

}  // namespace vlk
