// Google Earth Engine catalog: the public catalog page shows every dataset
// as a card; the page is downloaded whole, cut into cards at fixed markers
// (sources/page_cuts.hpp) and each card becomes a record: the dataset id
// (its landing page), the title, the description snippet and the provider
// named in a comment inside the card's caption. A card whose id was already
// seen is skipped. The listing is kept as the source's catalog; a page that
// yields no card has changed its layout and fails as Shape.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view EARTH_ENGINE_SITE = "https://developers.google.com";
inline constexpr std::string_view EARTH_ENGINE_NO_CARDS = "no dataset cards on the catalog page";

// The GET of the catalog page, with the catalog timeout.
Request earth_engine_request(const Agent& agent);

// One card (the text after a card marker) as a record before
// Dataset::finish, or nothing. The id is entered in `seen` as soon as it is
// read, so a later card with the same id is skipped even when this one gives
// nothing.
std::optional<Dataset> parse_earth_engine_card(std::string_view card, std::unordered_set<std::string>& seen);

// Skips the next `n` lines that are not blank after trimming and gives the
// next one that is not, trimmed; nothing when the lines run out first.
std::optional<std::string_view> nth_nonblank_line(std::span<const std::string_view> lines, std::size_t n);

// Every card of the page in page order, or Shape "no dataset cards on the
// catalog page".
DatasetsOrError earth_engine_listing(std::string_view page);

// The registry's entry point: the whole listing.
DatasetsOrError list_earth_engine(const AdapterCtx& ctx);

}  // namespace vlk
