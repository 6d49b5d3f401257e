// The live protocol families (CKAN, Dataverse, NADA, Socrata Discovery, EBI
// Search): one entry that asks the source of a registry row of one of those
// kinds with the row's own configuration. The result is the source's records
// for the query, in answer order and at most `per_source` of them, or the
// FetchError of the request. Caching, outage markers and status belong to
// the caller. Nothing is thrown out of here.
#pragma once

#include <cstdint>
#include <string_view>

#include "sources/registry.hpp"

namespace vlk {

// Whether the row's kind is one of the five live families.
bool is_family_kind(const SourceKind& kind);

// Asks the row's source. A row of another kind, or a fault inside the family
// code, gives Shape "the adapter crashed".
DatasetsOrError family_search(const SourceSpec& row, const AdapterCtx& ctx, std::string_view query,
                              std::uint64_t per_source);

}  // namespace vlk
