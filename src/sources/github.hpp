// GitHub: the repository search for repositories that carry the topic
// "dataset" and match the query, one request of up to 100 repositories. The
// token goes along when the run has one (a higher rate limit); the search
// works without it.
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

inline constexpr std::string_view GITHUB_API = "https://api.github.com";
inline constexpr std::string_view GITHUB_API_VERSION = "2022-11-28";
inline constexpr std::uint64_t GITHUB_MAX_PAGE_SIZE = 100;
inline constexpr std::string_view GITHUB_NO_ITEMS = "no items array";

// The one GET: "{query} topic:dataset", per_page clamped to 1..100, the API
// version header and the token when the run has one.
Request github_request(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

// One repository as a finished Dataset, or nothing without a name or a page.
std::optional<Dataset> github_to_dataset(const nlohmann::json& repository);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_github(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
