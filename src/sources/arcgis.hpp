// ArcGIS Hub: datasets from the Hub's OGC API Records search, one request for
// the count as given. Each feature's landing page is its dataset page on the
// Hub site; its "modified" time is a UNIX time in seconds or milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

// The Hub API and its site share scheme and host.
inline constexpr std::string_view ARCGIS_HUB = "https://hub.arcgis.com";

Request build_arcgis_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// Up to `limit` records of one answer, or Shape "no features array".
DatasetsOrError arcgis_features(const nlohmann::json& answer, std::uint64_t limit);

// One feature as a finished Dataset, or nothing.
std::optional<Dataset> arcgis_to_dataset(const nlohmann::json& feature);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_arcgis(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
