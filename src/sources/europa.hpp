// The European data portal: datasets from the portal's search hub, one
// request of at most 1000 hits. The portal's metadata is multilingual, so
// titles, descriptions and names are read through `europa_text`, which takes
// English when it is there. A query with an unbalanced double quote is sent
// with its quotes blanked, so that no phrase is left open.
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

inline constexpr std::string_view EUROPA_API = "https://data.europa.eu";
inline constexpr std::string_view EUROPA_SITE = "https://data.europa.eu";
inline constexpr std::uint64_t EUROPA_MAX_LIMIT = 1000;
// The members of a hit that the mapper reads; the hub sends only these.
inline constexpr std::string_view EUROPA_INCLUDES =
    "id,title,description,publisher,catalog.id,catalog.title,distributions.license,modified,issued,landing_page,page,"
    "identifier";

// The query with every double quote blanked when it holds an odd number of
// them; unchanged otherwise.
std::string europa_query(std::string_view query);

Request build_europa_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// Up to `limit` records of one answer, or Shape "no result.results".
DatasetsOrError europa_results(const nlohmann::json& answer, std::uint64_t limit);

// A text, or the English text of a language map (else the text of the first
// language in byte order of the codes); sanitised and trimmed; nothing when
// that leaves nothing. An empty English text gives nothing: other languages
// are then not tried.
std::optional<std::string> europa_text(const nlohmann::json* value);

// The first DOI among the "resource" addresses of an array of objects that
// are DOI links; nothing for anything else.
std::optional<std::string> europa_resource_doi(const nlohmann::json* objects);

// One hit as a finished Dataset, or nothing.
std::optional<Dataset> europa_to_dataset(const nlohmann::json& hit);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_europa(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
