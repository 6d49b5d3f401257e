// OSF through SHARE: OSF projects and registrations from the SHARE trove
// index-card search, one request of at most 100 cards. The answer always
// carries its "data" array; an answer without one (null included) is Shape
// "no data array".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view OSF_SHARE_API = "https://share.osf.io";
// The OSF site whose vocabulary names the resource types asked for.
inline constexpr std::string_view OSF_SITE = "https://osf.io";
inline constexpr std::uint64_t OSF_MAX_PAGE_SIZE = 100;

Request build_osf_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// The filter value: the Project and Registration type IRIs, comma-joined.
std::string osf_resource_types();

// Up to `limit` records of one answer, or Shape "no data array".
DatasetsOrError osf_cards(const nlohmann::json& answer, std::uint64_t limit);

// One index card as a finished Dataset, or nothing.
std::optional<Dataset> osf_to_dataset(const nlohmann::json& card);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_osf(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
