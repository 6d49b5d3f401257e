// `sources`: lists every registry row with the state of its key, as the
// "velkaris-sources/1" document (--json, which wins over --plain),
// tab-separated lines (--plain) or an aligned table with footer notes. Sends
// no request and touches no cache; the only failure before output is a
// missing home directory, then a failed write to stdout.
#pragma once

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

Status run_sources(const RunSettings& settings);

}  // namespace vlk
