// Mendeley Data: records from the site's own research-data search, one
// request. That endpoint serves the site's own search page and is not a
// published API. Queries longer than 255 characters are shortened, at a word
// boundary where one exists.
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

inline constexpr std::string_view MENDELEY_SITE = "https://data.mendeley.com";
inline constexpr std::size_t MENDELEY_MAX_QUERY_CHARS = 255;

// The query cut to 255 characters; when that cut falls inside a word, it
// moves back to just before the last white space among those characters.
// Nothing is trimmed beyond that.
std::string mendeley_query(std::string_view query);

// The GET; the count is sent as it is.
Request build_mendeley_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// Up to `limit` records of one answer, or Shape "no records array".
DatasetsOrError mendeley_records(const nlohmann::json& answer, std::uint64_t limit);

// One record as a finished Dataset, or nothing.
std::optional<Dataset> mendeley_to_dataset(const nlohmann::json& record);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_mendeley(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
