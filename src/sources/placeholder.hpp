// Stand-in entry points for registry rows whose adapter is not part of this
// build: every call fails with `Shape` "not available in this build", so the
// source reports a plain failure and never an outage.
#pragma once

#include <cstdint>
#include <string_view>

#include "sources/registry.hpp"

namespace vlk {

DatasetsOrError placeholder_search(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);
DatasetsOrError placeholder_list(const AdapterCtx& ctx);

}  // namespace vlk
