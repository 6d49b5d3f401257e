// WHO Global Health Observatory: every indicator of the OData API's
// indicator list, linked to its own API address. Indicators whose name only
// points to another one ("Archived, see ...", "See ...") are left out. An
// answer without a list is an empty listing, not a failure.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view WHO_API = "https://ghoapi.azureedge.net";

// GET /api/Indicator with the catalog timeout.
Request build_who_request(const Agent& agent);

// Every record of "/value"; none when that is missing or not an array.
std::vector<Dataset> who_indicators(const nlohmann::json& answer);

// One indicator as a finished Dataset, or nothing.
std::optional<Dataset> who_to_dataset(const nlohmann::json& indicator);

// The registry's entry point: the whole listing.
DatasetsOrError list_who(const AdapterCtx& ctx);

}  // namespace vlk
