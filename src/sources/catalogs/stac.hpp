// The whole collection list of a STAC API as Dataset records: pages of up to
// 1000 collections, following the first usable "next" link of each page, at
// most STAC_MAX_PAGES requests. The stop flag is tested before every page;
// once it is set the download ends as Stopped and drops what it collected.
// A DOI that several collections share identifies none of them and is taken
// away from all.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sources/adapter.hpp"
#include "sources/family_config.hpp"

namespace vlk {

inline constexpr std::size_t STAC_MAX_PAGES = 50;

// One collection object to a record; nothing when it has no usable id or
// the record is not finishable.
std::optional<Dataset> stac_collection_to_dataset(const nlohmann::json& collection, const StacCatalog& catalog);

// Clears every DOI that more than one record carries (byte comparison).
void clear_shared_dois(std::vector<Dataset>& records);

// The records of every page, in page and array order; may be empty.
DatasetsOrError fetch_stac_catalog(const StacCatalog& catalog, const AdapterCtx& ctx);

}  // namespace vlk
