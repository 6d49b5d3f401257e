/*
 * Dispatches a registry row on the alternative held in its kind. Live searches go to the adapter
 * function or to the matching family search, and listings go to the list function or to the STAC
 * or SDMX catalog reader. A row asked through the wrong function is refused as Shape without any
 * request being made.
 */
#include "sources/ask.hpp"

#include "lib/overloaded.hpp"
#include "sources/catalogs/sdmx.hpp"
#include "sources/catalogs/stac.hpp"
#include "sources/families/ckan.hpp"
#include "sources/families/dataverse.hpp"
#include "sources/families/ebi_search.hpp"
#include "sources/families/nada.hpp"
#include "sources/families/socrata.hpp"

namespace vlk {
namespace {

DatasetsOrError never_empty(DatasetsOrError result) {
  // A successful but empty listing becomes a Shape failure, so an empty catalog is never taken for
  // a valid download; failures pass through unchanged.
  if (result && result->empty()) return std::unexpected(FetchError::shape("the catalog came back empty"));
  return result;
}

DatasetsOrError refused(std::string_view text) { return std::unexpected(FetchError::shape(std::string(text))); }

}  // namespace

DatasetsOrError ask_live_source(const SourceSpec& row, const AdapterCtx& ctx, std::string_view query,
                                std::uint64_t per_source) {
  // Every alternative of row.kind has its own lambda here, so std::visit will not compile if a new
  // kind is added without one.
  return std::visit(
      Overloaded{
          [&](SearchFn search) { return search(ctx, query, per_source); },
          [&](const CkanPortal* portal) { return ckan_search(ctx.agent, *portal, query, per_source); },
          [&](DataverseSite site) { return dataverse_search(ctx.agent, site, query, per_source); },
          [&](NadaCatalog catalog) { return nada_search(ctx.agent, catalog, query, per_source); },
          [&](SocrataDiscovery discovery) { return socrata_search(ctx.agent, discovery, query, per_source); },
          [&](const EbiDomain* domain) { return ebi_search(ctx.agent, *domain, query, per_source); },
          [](ListFn) { return refused("not a live source"); },
          [](const StacCatalog*) { return refused("not a live source"); },
          [](const SdmxAgency*) { return refused("not a live source"); },
      },
      row.kind);
}

DatasetsOrError download_listing(const SourceSpec& row, const AdapterCtx& ctx) {
  return std::visit(Overloaded{
                        [&](ListFn list) { return never_empty(list(ctx)); },
                        [&](const StacCatalog* catalog) { return never_empty(fetch_stac_catalog(*catalog, ctx)); },
                        [&](const SdmxAgency* agency) { return never_empty(fetch_sdmx_catalog(*agency, ctx)); },
                        [](const auto&) { return refused("not a catalog source"); },
                    },
                    row.kind);
}

}  // namespace vlk
