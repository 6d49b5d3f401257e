// The US government data catalog (Data.gov). With a DATAGOV_API_KEY the
// search goes to the catalog search on the API gateway, the key in the
// "X-Api-Key" header; without one, to the public catalog site's search. Both
// answer alike, and the landing page is always the dataset's page on the
// catalog site. One request; the count is sent unbounded. The answer always
// carries its "results" array; an answer without one is Shape
// "no results array". A rejected key is not retried without it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/credentials.hpp"
#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view DATAGOV_GATEWAY = "https://api.gsa.gov";
inline constexpr std::string_view DATAGOV_CATALOG = "https://catalog.data.gov";
inline constexpr std::string_view DATAGOV_KEY_HEADER = "X-Api-Key";

// The gateway with the key when the slot holds one, else the catalog site.
Request build_datagov_request(const Agent& agent, const Credentials& credentials, std::string_view query,
                              std::uint64_t per_source);

// Up to `limit` records of one answer, or Shape "no results array".
DatasetsOrError datagov_results(const nlohmann::json& answer, std::uint64_t limit);

// One result as a finished Dataset, or nothing.
std::optional<Dataset> datagov_to_dataset(const nlohmann::json& result);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_datagov(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
