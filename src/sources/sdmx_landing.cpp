/*
 * Builds each agency's landing address by formatting the two ids into a fixed URL pattern. The IMF
 * and ECB rules first turn away flows that have no page; every other rule accepts any pair. Three
 * patterns put the agency and then the dataflow into a REST dataflow path. The OECD pattern passes
 * them the other way round, and the ECB pattern leaves the agency out.
 */
#include "sources/sdmx_landing.hpp"

#include <fmt/format.h>

namespace vlk {

// The IMF exclusion is a plain suffix test plus two exact names, with case kept, so for example
// "xx_vintage" in lower case still gets a page.
std::optional<std::string> imf_landing(std::string_view agency, std::string_view dataflow) {
  // Vintage snapshots and the two umbrella flows have no page on the portal.
  if (dataflow.ends_with("_VINTAGE") || dataflow == "SDG" || dataflow == "NA_MAIN") return std::nullopt;
  return fmt::format("https://data.imf.org/en/datasets/{}:{}", agency, dataflow);
}

std::optional<std::string> oecd_landing(std::string_view agency, std::string_view dataflow) {
  // The dataflow goes into df[id] and the agency into df[ag], the reverse of the argument order;
  // the df[ds] value is the same for every flow.
  return fmt::format("https://data-explorer.oecd.org/vis?df[ds]=dsDisseminateFinalDMZ&df[id]={}&df[ag]={}", dataflow,
                     agency);
}

// Only the agency is tested here. Every other ECB agency id gets a page built from the dataflow
// alone, so two agencies with the same dataflow id share one address.
std::optional<std::string> ecb_landing(std::string_view agency, std::string_view dataflow) {
  // The portal has no pages for the flows of this agency.
  if (agency == "ECB.DISS") return std::nullopt;
  return fmt::format("https://data.ecb.europa.eu/data/datasets/{}/data-information", dataflow);
}

std::optional<std::string> bis_landing(std::string_view agency, std::string_view dataflow) {
  return fmt::format("https://stats.bis.org/api/v2/structure/dataflow/{}/{}", agency, dataflow);
}

std::optional<std::string> ilo_landing(std::string_view agency, std::string_view dataflow) {
  return fmt::format("https://sdmx.ilo.org/rest/dataflow/{}/{}", agency, dataflow);
}

std::optional<std::string> undata_landing(std::string_view agency, std::string_view dataflow) {
  return fmt::format("https://data.un.org/ws/rest/dataflow/{}/{}", agency, dataflow);
}

std::optional<std::string> bundesbank_landing(std::string_view agency, std::string_view dataflow) {
  return fmt::format("https://api.statistiken.bundesbank.de/rest/metadata/dataflow/{}/{}", agency, dataflow);
}

}  // namespace vlk
