// `man`: the manual page, shown through the system's `man` when stdout is a
// terminal, else (or when `man` cannot show it) written to stdout in roff.
// The page is the same under either program name and under --json. Fails
// only when stdout cannot be written.
#pragma once

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

Status run_man(const RunSettings& settings);

}  // namespace vlk
