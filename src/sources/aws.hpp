// Registry of Open Data on AWS: the registry's home page lists every dataset
// as a block `<div id="{id}" class="dataset">` with a title link and a few
// paragraphs. The page is downloaded whole, cut into blocks at fixed markers
// (sources/page_cuts.hpp) and each dataset block becomes a record; the
// listing is kept as the source's catalog. A page without one usable block
// has changed its layout and fails as Shape, never as an empty catalog.
#pragma once

#include <optional>
#include <string_view>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view AWS_REGISTRY_SITE = "https://registry.opendata.aws";
inline constexpr std::string_view AWS_NO_BLOCKS = "no dataset blocks on the registry page";

// The GET of the registry's home page, with the catalog timeout.
Request aws_request(const Agent& agent);

// One text after the block marker as a finished Dataset, or nothing when it
// is not a dataset block or has no title link.
std::optional<Dataset> parse_aws_registry_block(std::string_view block);

// Every dataset block of the page, or Shape "no dataset blocks on the
// registry page".
DatasetsOrError aws_listing(std::string_view page);

// The registry's entry point: the whole listing.
DatasetsOrError list_aws(const AdapterCtx& ctx);

}  // namespace vlk
