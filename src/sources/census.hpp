// U.S. Census Bureau API: every dataset of the API's DCAT catalog file
// (data.json), linked to the HTML page of its access address (always over
// https) and titled with its vintage year when the title does not name it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view CENSUS_API = "https://api.census.gov";
inline constexpr std::string_view CENSUS_NO_LIST = "no dataset list in data.json";

// GET /data.json with the catalog timeout.
Request build_census_request(const Agent& agent);

// Every record of "/dataset", or Shape "no dataset list in data.json" when
// that is missing, not an array or empty.
DatasetsOrError census_datasets(const nlohmann::json& answer);

// The access address with every "http://" made "https://", and ".html" after it.
std::string census_landing_page(std::string_view access_url);

// One dataset as a finished Dataset, or nothing.
std::optional<Dataset> census_to_dataset(const nlohmann::json& dataset);

// The registry's entry point: the whole listing.
DatasetsOrError list_census(const AdapterCtx& ctx);

}  // namespace vlk
