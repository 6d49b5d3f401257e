// The OpenDataSoft data hub: datasets that the hub copies from many
// OpenDataSoft portals, from its Explore catalog search, one request of at
// most 100. The query goes inside the quoted string of a search() filter, its
// backslashes and double quotes escaped so that it cannot leave that string.
// Each record's landing page is the dataset's page on the portal it came
// from, whose host the answer names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view OPENDATASOFT_API = "https://data.opendatasoft.com";
inline constexpr std::uint64_t OPENDATASOFT_MAX_LIMIT = 100;

// search("{}") around the query's words joined by single spaces, each
// backslash doubled, then each double quote preceded by a backslash.
std::string opendatasoft_where(std::string_view query);

Request build_opendatasoft_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// The description without the link to the source portal that some portals
// put first: "<a ...>...</a>", optional white space, "<br>", then the text.
std::string_view opendatasoft_description(std::string_view description);

// Up to `limit` records of one answer, or Shape "no results array".
DatasetsOrError opendatasoft_results(const nlohmann::json& answer, std::uint64_t limit);

// One result as a finished Dataset, or nothing.
std::optional<Dataset> opendatasoft_to_dataset(const nlohmann::json& result);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_opendatasoft(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
