// FRED: economic data series of the Federal Reserve Bank of St. Louis from
// the FRED series search, one request of at most 1000. The key is required
// and travels as the "api_key" query pair; without one nothing is sent
// (Unauthorized 401). A series is titled "{title} ({id})", so that series
// that share a title stay apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/authorization.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view FRED_API = "https://api.stlouisfed.org";
inline constexpr std::string_view FRED_SITE = "https://fred.stlouisfed.org";
inline constexpr std::string_view FRED_PUBLISHER = "Federal Reserve Bank of St. Louis";
inline constexpr std::uint64_t FRED_MAX_LIMIT = 1000;

// The GET with the key, marked as carrying credentials.
Request build_fred_request(const Agent& agent, const Credential& key, std::string_view query,
                           std::uint64_t per_source);

// Up to `limit` records of one answer, or Shape "no seriess array".
DatasetsOrError fred_seriess(const nlohmann::json& answer, std::uint64_t limit);

// One series as a finished Dataset, or nothing.
std::optional<Dataset> fred_to_dataset(const nlohmann::json& series);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_fred(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
