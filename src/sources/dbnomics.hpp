// DBnomics: datasets of many statistical providers from the DBnomics search,
// one request for the count as given. A dataset without a description is
// described by its number of series and its provider and dataset codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view DBNOMICS_API = "https://api.db.nomics.world";
inline constexpr std::string_view DBNOMICS_SITE = "https://db.nomics.world";

Request build_dbnomics_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// Up to `limit` records of one answer, or Shape "no results.docs".
DatasetsOrError dbnomics_docs(const nlohmann::json& answer, std::uint64_t limit);

// One dataset as a finished Dataset, or nothing.
std::optional<Dataset> dbnomics_to_dataset(const nlohmann::json& doc);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_dbnomics(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
