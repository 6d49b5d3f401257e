// CESSDA Data Catalogue: studies from the catalogue's search API with their
// English metadata, in one request. The DOI is the first persistent
// identifier of the agency "doi"; the study's own page at its archive
// becomes an alias of the catalogue page.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view CESSDA_API = "https://datacatalogue.cessda.eu";
inline constexpr std::string_view CESSDA_SITE = "https://datacatalogue.cessda.eu";
inline constexpr std::uint64_t CESSDA_MAX_PAGE_SIZE = 200;
inline constexpr std::string_view CESSDA_NO_RESULTS = "no Results array";

Request build_cessda_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// Up to `limit` records of one answer, or Shape "no Results array".
DatasetsOrError cessda_results(const nlohmann::json& answer, std::uint64_t limit);

// The DOI of the first element of "pidStudies" whose agency is "doi" (in any
// case) and whose "pid" is not empty; nothing when that holds no DOI.
std::optional<std::string> cessda_doi(const nlohmann::json& study);

// One study as a finished Dataset, or nothing.
std::optional<Dataset> cessda_to_dataset(const nlohmann::json& study);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_cessda(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
