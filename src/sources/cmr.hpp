// NASA CMR: collections from the Common Metadata Repository in their UMM JSON
// form, one request of at most 2000. The keyword keeps one quoted phrase as
// it is and blanks every other double quote. A collection's publisher is its
// archiving data centre (else its first one) and its date the UPDATE entry of
// its data dates (else its revision date).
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

inline constexpr std::string_view CMR_SITE = "https://cmr.earthdata.nasa.gov";
inline constexpr std::uint64_t CMR_MAX_PAGE_SIZE = 2000;

// The `keyword` value: the trimmed query, unchanged when it is one phrase
// between double quotes, else with each double quote turned into a space.
std::string cmr_keyword(std::string_view query);

Request build_cmr_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// One collection as a finished Dataset, or nothing.
std::optional<Dataset> cmr_to_dataset(const nlohmann::json& item);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_cmr(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
