// The dataflow catalog of an SDMX 2.1 structure service: one request for the
// dataflow list (SDMX-ML, 90 s), read by sdmx_reader.hpp, each dataflow
// turned into a record whose address the agency's landing rule gives. A
// dataflow without a landing page is left out.
#pragma once

#include <vector>

#include "sources/adapter.hpp"
#include "sources/catalogs/sdmx_reader.hpp"
#include "sources/family_config.hpp"

namespace vlk {

inline constexpr const char* SDMX_STRUCTURE_ACCEPT = "application/vnd.sdmx.structure+xml;version=2.1";

// One record or none per dataflow, in order.
std::vector<Dataset> dataflows_to_datasets(std::vector<SdmxDataflow> dataflows, const SdmxAgency& agency);

// "no Dataflow elements" when the message lists none; may return an empty
// list when every dataflow was left out.
DatasetsOrError fetch_sdmx_catalog(const SdmxAgency& agency, const AdapterCtx& ctx);

}  // namespace vlk
