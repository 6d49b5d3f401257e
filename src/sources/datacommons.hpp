// Data Commons: the query resolved to statistical variables by the resolve
// endpoint, one request carrying the user's key in the "X-API-Key" header.
// Only the candidates of the first resolved entity are read, and only those
// typed StatisticalVariable; each links to its page in the Data Commons
// browser. Without a key nothing is sent (Unauthorized 401).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/credentials.hpp"
#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"
#include "sources/key_request.hpp"

namespace vlk {

inline constexpr std::string_view DATACOMMONS_API = "https://api.datacommons.org";
inline constexpr std::string_view DATACOMMONS_SITE = "https://datacommons.org";
inline constexpr std::string_view DATACOMMONS_KEY_HEADER = "X-API-Key";

// GET /v2/resolve: nodes = the query, resolver = indicator; the key as the
// header, credentialed.
Request build_datacommons_request(const Agent& agent, const Credential& key, std::string_view query);

// Up to `limit` records from the first entity's candidates, or Shape
// "no entities array".
DatasetsOrError datacommons_candidates(const nlohmann::json& answer, std::uint64_t limit);

// One candidate as a finished Dataset, or nothing.
std::optional<Dataset> datacommons_to_dataset(const nlohmann::json& candidate);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_datacommons(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
