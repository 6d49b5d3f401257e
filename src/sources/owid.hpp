// Our World in Data: one request to the site's search API, asking for the
// per-source count (bounded to 1..100) of hits. Only charts, explorer views
// and multi-dimensional views become records; a view of a chart is titled
// with its variant name in brackets.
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

inline constexpr std::string_view OWID_SITE = "https://ourworldindata.org";
inline constexpr std::uint64_t OWID_MAX_PAGE_SIZE = 100;

// GET /api/search: q = the query, hitsPerPage = per_source within 1..100.
Request build_owid_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// Up to `limit` records of the hits, or Shape "no results array".
DatasetsOrError owid_hits(const nlohmann::json& answer, std::uint64_t limit);

// One hit as a finished Dataset, or nothing.
std::optional<Dataset> owid_to_dataset(const nlohmann::json& hit);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_owid(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
