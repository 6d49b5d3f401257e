// OpenNeuro: the archive's public datasets from its GraphQL API, 100 to a
// page, following the connection's end cursor while the answer reports a
// next page, for at most 60 pages (cursor_paging.hpp gives the stops). The
// stop flag is read before every request. A page without "data.datasets" (a
// GraphQL error answer among them) fails the whole listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/cursor_paging.hpp"

namespace vlk {

inline constexpr std::string_view OPENNEURO_API = "https://openneuro.org";
inline constexpr std::string_view OPENNEURO_SITE = "https://openneuro.org";
inline constexpr std::uint64_t OPENNEURO_MAX_PAGES = 60;
inline constexpr std::size_t OPENNEURO_MAX_LICENSE_CHARS = 100;
inline constexpr std::string_view OPENNEURO_NO_DATASETS = "no data.datasets";

// The one GraphQL document every page sends; the page size lives in it.
inline constexpr std::string_view OPENNEURO_DATASETS_QUERY =
    "query($after: String) { datasets(first: 100, after: $after, filterBy: {public: true}) "
    "{ pageInfo { hasNextPage endCursor } edges { node { id analytics { downloads } "
    "latestSnapshot { created size readme description { Name DatasetDOI License } } } } } }";

// The POST of one page: the query and the cursor ("after": null for the first page).
Request build_openneuro_request(const Agent& agent, const std::optional<std::string>& cursor);

// The records of one answer and its end cursor when it reports a next page,
// or Shape "no data.datasets".
CursorPageOrError openneuro_page(const nlohmann::json& answer);

// One element of "edges" as a finished Dataset, or nothing.
std::optional<Dataset> openneuro_to_dataset(const nlohmann::json& edge);

// The registry's entry point: the whole listing.
DatasetsOrError list_openneuro(const AdapterCtx& ctx);

}  // namespace vlk
