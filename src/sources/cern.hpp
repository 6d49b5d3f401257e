// CERN Open Data: records of the type Dataset from the records API, in pages
// of at most 10 until the wanted count is held; the landing page is the
// record's page on the CERN Open Data site. A first page that the API
// rejects with HTTP 400 or 500 is asked once more with the query-syntax
// characters blanked and the operator words in lower case; later pages then
// use that form.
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

inline constexpr std::string_view CERN_API = "https://opendata.cern.ch";
inline constexpr std::string_view CERN_SITE = "https://opendata.cern.ch";
inline constexpr std::uint64_t CERN_MAX_PAGE_SIZE = 10;

Request build_cern_request(const Agent& agent, std::string_view query, std::uint64_t page_size,
                           std::uint64_t page_number);

// Up to `limit` records of one answer, or Shape "no hits.hits".
DatasetsOrError cern_hits(const nlohmann::json& answer, std::uint64_t limit);

// One hit as a finished Dataset, or nothing.
std::optional<Dataset> cern_to_dataset(const nlohmann::json& hit);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_cern(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
