// OpenAIRE Graph: research products of the type dataset, one request of at
// most 100. A product's landing page is its DOI link when one of its
// identifiers is a DOI, else its first instance URL, else its record page on
// the explore site; the other DOIs and instance URLs become aliases. A query
// that the API rejects with HTTP 400 or 500 is sent once more without double
// quotes and brackets and with the operator words in lower case.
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

inline constexpr std::string_view OPENAIRE_API = "https://api.openaire.eu";
inline constexpr std::string_view OPENAIRE_EXPLORE = "https://explore.openaire.eu";
inline constexpr std::uint64_t OPENAIRE_MAX_PAGE_SIZE = 100;
inline constexpr std::size_t OPENAIRE_MAX_ALIASES = 10;

Request build_openaire_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// The query without double quotes and round brackets, its words defused and
// joined with single spaces.
std::string openaire_simplified_query(std::string_view query);

// The DOIs of the identifiers whose scheme is exactly "doi", in order.
std::vector<std::string> openaire_doi(const nlohmann::json& pids);

// One research product as a finished Dataset, or nothing.
std::optional<Dataset> openaire_to_dataset(const nlohmann::json& product);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_openaire(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
