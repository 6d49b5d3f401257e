// OmicsDI: datasets from the OmicsDI dataset search, one request of at most
// 100, with the literature records of BioStudies left out. A dataset's
// landing page is named by its repository and its id, and its publisher is
// the repository's name from a fixed table (else the repository id with
// blanks for underscores).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view OMICSDI_API = "https://www.omicsdi.org";
inline constexpr std::string_view OMICSDI_SITE = "https://www.omicsdi.org";
inline constexpr std::uint64_t OMICSDI_MAX_PAGE_SIZE = 100;

// Repository id -> publisher.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 29> OMICSDI_REPOSITORIES = {{
    {"atlas-experiments", "Expression Atlas"},
    {"bioimages", "BioImages"},
    {"biomodels", "BioModels"},
    {"biostudies-arrayexpress", "ArrayExpress"},
    {"biostudies-literature", "BioStudies literature"},
    {"biostudies-other", "BioStudies"},
    {"cellcollective", "Cell Collective"},
    {"dbgap", "dbGaP"},
    {"ecrin-mdr-crc", "ECRIN MDR"},
    {"ega", "EGA"},
    {"eva", "EVA"},
    {"fairdomhub", "FAIRDOMHub"},
    {"geo", "GEO"},
    {"gnps", "GNPS"},
    {"gpmdb", "GPMDB"},
    {"iprox", "iProX"},
    {"jpost", "jPOST"},
    {"lincs", "LINCS"},
    {"massive", "MassIVE"},
    {"metabolights_dataset", "MetaboLights"},
    {"metabolomics_workbench", "Metabolomics Workbench"},
    {"ncbi", "NCBI"},
    {"node", "NODE"},
    {"panorama", "Panorama"},
    {"paxdb", "PaxDb"},
    {"peptide_atlas", "PeptideAtlas"},
    {"physiome", "Physiome Model Repository"},
    {"pride", "PRIDE"},
    {"project", "ENA"},
}};

Request build_omicsdi_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// The publisher of a repository id (compared ignoring ASCII letter case).
std::string omicsdi_publisher(std::string_view repository);

// One dataset as a finished Dataset, or nothing.
std::optional<Dataset> omicsdi_to_dataset(const nlohmann::json& dataset);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_omicsdi(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
