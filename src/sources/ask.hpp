// The one way into the sources: a registry row is asked through exactly one
// of these two functions, chosen by its kind. Live rows (search adapters and
// the CKAN, Dataverse, NADA, Socrata Discovery and EBI Search families)
// answer one query; catalog rows (listing adapters, STAC and SDMX) give
// their whole listing. The caller owns caching, outage markers, statuses and
// the crash guard of its thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "sources/registry.hpp"

namespace vlk {

// The row's records for the query, in the source's order and at most
// `per_source` of them. A catalog row is refused without a request:
// Shape "not a live source".
DatasetsOrError ask_live_source(const SourceSpec& row, const AdapterCtx& ctx, std::string_view query,
                                std::uint64_t per_source);

// The row's whole listing. It is never empty: a download that yields no
// record fails as Shape "the catalog came back empty". A live row is refused
// without a request: Shape "not a catalog source". Paged downloads test the
// stop flag before each further page.
DatasetsOrError download_listing(const SourceSpec& row, const AdapterCtx& ctx);

}  // namespace vlk
