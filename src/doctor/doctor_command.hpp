// `doctor`: checks the directories, stdout's colour and glyphs, the API keys
// (set or not, and where from), credential files other users can read, the
// opt-in sources and how full the cache is, without touching the network or
// changing anything. Prints the report on stdout whatever --quiet says (it
// is data), as text or the "velkaris-doctor/1" document; succeeds whether or
// not the machine is ready. Fails only without a home directory, or when
// stdout cannot be written.
#pragma once

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

Status run_doctor(const RunSettings& settings);

}  // namespace vlk
