// Zenodo: dataset records from the Zenodo records API, page by page (pages of
// the wanted count bounded to 1..25) until the wanted count is held. The stop
// flag is read before every page, the first included. A search that the API
// answers with HTTP 500 on any page runs once more from page 1 with the
// query-syntax characters escaped by a backslash.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view ZENODO_API = "https://zenodo.org";
inline constexpr std::string_view ZENODO_SITE = "https://zenodo.org";
inline constexpr std::uint64_t ZENODO_MAX_PAGE_SIZE = 25;

// The GET of one page (page numbers start at 1).
Request build_zenodo_request(const Agent& agent, std::string_view query, std::uint64_t page_size,
                             std::uint64_t page_number);

// Every page for one query text; nothing is asked for a count of 0.
DatasetsOrError zenodo_fetch_pages(const Agent& agent, const std::atomic<bool>& stop, std::string_view query,
                                   std::uint64_t per_source);

// One record of "/hits/hits" as a finished Dataset, or nothing.
std::optional<Dataset> zenodo_to_dataset(const nlohmann::json& record);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_zenodo(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
