// DataCite: DOI records of the resource type "dataset" from the DataCite REST
// API, asked page by page (at most five pages of twice the wanted count,
// itself at most 1000) until the wanted count is held. A first page that the
// API rejects with HTTP 400 or 500 is asked once more with the query-syntax
// characters blanked and the operator words in lower case; later pages then
// use that form. Records of the client "ccdc.csd" and GBIF download DOIs
// ("10.15468/dl.") are never returned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view DATACITE_API = "https://api.datacite.org";
inline constexpr std::uint64_t DATACITE_MAX_PAGE_SIZE = 1000;
inline constexpr std::uint64_t DATACITE_MAX_PAGES = 5;

// The GET of one page (page numbers start at 1).
Request build_datacite_request(const Agent& agent, std::string_view query, std::uint64_t page_size,
                               std::uint64_t page_number);

// Up to `limit` records of one answer, or Shape "no data array".
DatasetsOrError datacite_read_data(const nlohmann::json& answer, std::uint64_t limit);

// One DOI record as a finished Dataset, or nothing.
std::optional<Dataset> datacite_to_dataset(const nlohmann::json& record);

// The DOIs of the related identifiers whose relation is "IsVersionOf", in order.
std::vector<std::string> datacite_version_of(const nlohmann::json& related_identifiers);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_datacite(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
