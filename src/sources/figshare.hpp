// Figshare: datasets from the Figshare articles search, one POST of at most
// 100 items. A query of fewer than three characters (white space counted) is
// not sent and gives an empty list. The answer is a bare array of articles;
// anything else is Shape "expected a list of articles".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view FIGSHARE_API = "https://api.figshare.com";
inline constexpr std::uint64_t FIGSHARE_MAX_PAGE_SIZE = 100;
inline constexpr std::size_t FIGSHARE_MIN_QUERY_CHARS = 3;
// Figshare's item type number for datasets.
inline constexpr std::uint64_t FIGSHARE_DATASET_TYPE = 3;

// The POST with its JSON search body.
Request build_figshare_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// Up to `limit` records of one answer, or Shape "expected a list of articles".
DatasetsOrError figshare_articles(const nlohmann::json& answer, std::uint64_t limit);

// One article as a finished Dataset, or nothing.
std::optional<Dataset> figshare_to_dataset(const nlohmann::json& article);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_figshare(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
