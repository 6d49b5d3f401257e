// NOAA NCEI: datasets from the NCEI dataset search service, one request. A
// query that the service rejects with HTTP 400 is asked once more as its
// plain ASCII words. A result's landing page is its DOI link, else its first
// other link, else the ISO metadata page of its file id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view NCEI_SITE = "https://www.ncei.noaa.gov";

Request build_ncei_request(const Agent& agent, std::string_view text, std::uint64_t limit);

// The runs of ASCII letters and digits of the query joined with single
// spaces: the form the service accepts when it refuses the query itself.
std::string ncei_plain_words(std::string_view query);

// One result as a finished Dataset, or nothing.
std::optional<Dataset> ncei_to_dataset(const nlohmann::json& result);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_ncei(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
