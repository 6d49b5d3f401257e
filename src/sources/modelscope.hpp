// ModelScope: the site's own dataset search (the endpoint its pages use; it
// is not a documented API), asked once with the query for up to 100
// datasets. The last update is a UNIX time in seconds or milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view MODELSCOPE_SITE = "https://www.modelscope.cn";
inline constexpr std::uint64_t MODELSCOPE_MAX_PAGE_SIZE = 100;
inline constexpr std::string_view MODELSCOPE_NO_DATA = "no Data array";

// The one GET: Query, PageSize clamped to 1..100, PageNumber 1.
Request modelscope_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// One element of "Data" as a finished Dataset, or nothing without a
// namespace or a name.
std::optional<Dataset> modelscope_to_dataset(const nlohmann::json& element);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_modelscope(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
