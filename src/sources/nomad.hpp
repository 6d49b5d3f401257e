// NOMAD: the published datasets of the NOMAD API, 1000 to a page, following
// the continuation value that each page hands out, for at most 20 pages
// (cursor_paging.hpp gives the stops). The stop flag is read before every
// request. A page without a "data" list adds nothing and is no failure.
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

inline constexpr std::string_view NOMAD_API = "https://nomad-lab.eu";
inline constexpr std::string_view NOMAD_SITE = "https://nomad-lab.eu";
inline constexpr std::uint64_t NOMAD_PAGE_SIZE = 1000;
inline constexpr std::uint64_t NOMAD_MAX_PAGES = 20;

// The GET of one page; `after` is the continuation value, nothing for the first page.
Request build_nomad_request(const Agent& agent, const std::optional<std::string>& after);

// The records of one answer and the continuation value it hands out.
CursorPage nomad_page(const nlohmann::json& answer);

// One dataset as a finished Dataset, or nothing.
std::optional<Dataset> nomad_to_dataset(const nlohmann::json& dataset);

// The registry's entry point: the whole listing.
DatasetsOrError list_nomad(const AdapterCtx& ctx);

}  // namespace vlk
