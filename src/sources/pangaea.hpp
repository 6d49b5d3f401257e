// PANGAEA: datasets from the PANGAEA search service, one request of at most
// 500. A query that the service fails with HTTP 500 is asked once more
// without its query syntax (brackets, quotes, colons, leading wildcards and
// upper-case operator words). Each result carries a DOI, which gives the
// landing page, and an HTML citation snippet, from which the title and the
// abstract are cut. Results that all fail to map are a Shape failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view PANGAEA_SITE = "https://www.pangaea.de";
inline constexpr std::string_view PANGAEA_PUBLISHER = "PANGAEA";
inline constexpr std::uint64_t PANGAEA_MAX_COUNT = 500;

Request build_pangaea_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// The words of the rewritten query, as views into `query`: split at white
// space and at " ( ) : [ ] { }, leading ? and * removed, and the pieces that
// are then empty or exactly AND, OR or NOT dropped.
std::vector<std::string_view> pangaea_query_words(std::string_view query);

// The words above joined with single spaces.
std::string pangaea_rewritten_query(std::string_view query);

// One result as a finished Dataset, or nothing.
std::optional<Dataset> pangaea_to_dataset(const nlohmann::json& result);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_pangaea(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
