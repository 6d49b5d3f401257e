// DANDI Archive: dandisets from the DANDI API's search, most-starred first,
// in one request. Words holding a colon are searched as phrases. A dandiset
// with a published version gets the DOI that the archive mints for that
// version; a draft has none. The landing page is the dandiset's page on the
// DANDI site.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view DANDI_API = "https://api.dandiarchive.org";
inline constexpr std::string_view DANDI_SITE = "https://dandiarchive.org";
inline constexpr std::uint64_t DANDI_MAX_PAGE_SIZE = 1000;
// The DOI prefix under which the archive registers published versions.
inline constexpr std::string_view DANDI_DOI_PREFIX = "10.48324";
inline constexpr std::string_view DANDI_NO_RESULTS = "no results array";

// The user's double quotes blanked, the words joined by single spaces, each
// word that holds a colon put between double quotes.
std::string dandi_search_text(std::string_view query);

Request build_dandi_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// Up to `limit` records of one answer, or Shape "no results array".
DatasetsOrError dandi_results(const nlohmann::json& answer, std::uint64_t limit);

// One dandiset as a finished Dataset, or nothing.
std::optional<Dataset> dandi_to_dataset(const nlohmann::json& dandiset);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_dandi(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
