// Landing addresses of SDMX dataflows, one rule per agency: (agency id,
// dataflow id) -> the page of that dataflow, or nothing when the agency has
// no page for it (the dataflow is then left out of the catalog). Ids are
// inserted verbatim; comparisons are exact.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlk {

std::optional<std::string> imf_landing(std::string_view agency, std::string_view dataflow);
std::optional<std::string> oecd_landing(std::string_view agency, std::string_view dataflow);
std::optional<std::string> ecb_landing(std::string_view agency, std::string_view dataflow);
std::optional<std::string> bis_landing(std::string_view agency, std::string_view dataflow);
std::optional<std::string> ilo_landing(std::string_view agency, std::string_view dataflow);
std::optional<std::string> undata_landing(std::string_view agency, std::string_view dataflow);
std::optional<std::string> bundesbank_landing(std::string_view agency, std::string_view dataflow);

}  // namespace vlk
