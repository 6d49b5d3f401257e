/*
 * Fetches an agency's SDMX dataflow list in one request with the structure Accept header and the
 * catalog timeout, then parses it with parse_sdmx_structure. Each dataflow is mapped to a record
 * that carries the agency's publisher and the address given by its landing rule.
 */
#include "sources/catalogs/sdmx.hpp"

#include <utility>

#include "net/request.hpp"
#include "net/send.hpp"

namespace vlk {

std::vector<Dataset> dataflows_to_datasets(std::vector<SdmxDataflow> dataflows, const SdmxAgency& agency) {
  std::vector<Dataset> records;
  records.reserve(dataflows.size());
  for (SdmxDataflow& dataflow : dataflows) {
    auto landing = agency.landing(dataflow.agency, dataflow.id);
    // Dataflows for which the landing rule gives no address are dropped silently, so the result
    // may be shorter than the input, or even empty.
    if (!landing) continue;
    Dataset record = Dataset::new_(dataflow.name, *landing)
                         .with_description(dataflow.description ? std::string_view(*dataflow.description)
                                                                : std::string_view(dataflow.id));
    record.publisher = std::string(agency.publisher);
    record.updated = std::move(dataflow.updated);
    if (auto finished = Dataset::finish(std::move(record))) records.push_back(std::move(*finished));
  }
  return records;
}

DatasetsOrError fetch_sdmx_catalog(const SdmxAgency& agency, const AdapterCtx& ctx) {
  Request request = Request::from_default(ctx.agent, std::string(agency.dataflows_url));
  request.header("Accept", SDMX_STRUCTURE_ACCEPT);
  request.timeout = CATALOG_REQUEST_TIMEOUT;
  auto body = send(std::move(request));
  if (!body) return std::unexpected(std::move(body.error()));
  auto dataflows = parse_sdmx_structure(*body);
  if (!dataflows) return std::unexpected(std::move(dataflows.error()));
  // An empty parse fails here with its own text, while an empty result after mapping is left for
  // download_listing to reject.
  if (dataflows->empty()) return std::unexpected(FetchError::shape("no Dataflow elements"));
  return dataflows_to_datasets(std::move(*dataflows), agency);
}

}  // namespace vlk
