// U.S. Treasury Fiscal Data: every dataset of the service's metadata
// endpoint (the one its own site reads; it is not part of the documented
// API) in one answer, each linked to its page on the Fiscal Data site and
// dated by the newest update among its APIs.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view FISCAL_DATA_API = "https://api.fiscaldata.treasury.gov";
inline constexpr std::string_view FISCAL_DATA_SITE = "https://fiscaldata.treasury.gov";
inline constexpr std::string_view FISCAL_DATA_NOT_A_LIST = "expected a list of datasets";

// GET /services/dtg/metadata/ with the catalog timeout.
Request build_fiscal_data_request(const Agent& agent);

// Every record of the answer, which must be an array (else Shape
// "expected a list of datasets").
DatasetsOrError fiscal_data_datasets(const nlohmann::json& answer);

// One dataset as a finished Dataset, or nothing.
std::optional<Dataset> fiscal_data_to_dataset(const nlohmann::json& dataset);

// The registry's entry point: the whole listing.
DatasetsOrError list_fiscal_data(const AdapterCtx& ctx);

}  // namespace vlk
