/*
 * Routes a registry row to the search function of its protocol family. is_family_kind lists the
 * five kinds that are handled here. dispatch picks the function from the row's kind tag and takes
 * the variant alternative that function needs. family_search wraps the dispatch in a catch-all, so
 * any exception gives the same Shape error as an unhandled kind.
 */
#include "find/families/family_request.hpp"

#include <exception>
#include <type_traits>

#include "find/families/ckan.hpp"
#include "find/families/dataverse.hpp"
#include "find/families/ebi_search.hpp"
#include "find/families/nada.hpp"
#include "find/families/socrata.hpp"

namespace vlk {

namespace {

FetchError crashed() { return FetchError::shape("the adapter crashed"); }

DatasetsOrError dispatch(const SourceKind& kind, const Agent& agent, std::string_view query,
                         std::uint64_t per_source) {
  switch (kind_tag(kind)) {
    case KindTag::Ckan:
      // Ckan and EbiSearch rows hold a pointer to their configuration, so it is dereferenced here;
      // the other three families hold theirs by value, and std::get would throw if the tag and the
      // held alternative disagreed.
      return ckan_search(agent, *std::get<const CkanPortal*>(kind), query, per_source);
    case KindTag::Dataverse:
      return dataverse_search(agent, std::get<DataverseSite>(kind), query, per_source);
    case KindTag::Nada:
      return nada_search(agent, std::get<NadaCatalog>(kind), query, per_source);
    case KindTag::Socrata:
      return socrata_search(agent, std::get<SocrataDiscovery>(kind), query, per_source);
    case KindTag::EbiSearch:
      return ebi_search(agent, *std::get<const EbiDomain*>(kind), query, per_source);
    // These kinds are not family kinds, matching is_family_kind; they fall through to the crash
    // error below.
    case KindTag::Search:
    case KindTag::Listed:
    case KindTag::Stac:
    case KindTag::Sdmx:
      break;
  }
  return std::unexpected(crashed());
}

}  // namespace

bool is_family_kind(const SourceKind& kind) {
  switch (kind_tag(kind)) {
    case KindTag::Ckan:
    case KindTag::Dataverse:
    case KindTag::Nada:
    case KindTag::Socrata:
    case KindTag::EbiSearch:
      return true;
    default:
      return false;
  }
}

DatasetsOrError family_search(const SourceSpec& row, const AdapterCtx& ctx, std::string_view query,
                              std::uint64_t per_source) {
  // The caller runs on a detached source thread, where an escaping exception
  // would end the whole process rather than one source.
  try {
    return dispatch(row.kind, ctx.agent, query, per_source);
  } catch (...) {
    return std::unexpected(crashed());
  }
}

}  // namespace vlk
