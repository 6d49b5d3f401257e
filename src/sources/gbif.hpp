// GBIF: datasets from the GBIF registry's dataset search, one request of at
// most 1000. GBIF writes its three usual licences as Creative Commons
// legal-code addresses; those become licence identifiers, "unspecified" and
// "unsupported" become no licence, and any other text stays as written.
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

inline constexpr std::string_view GBIF_API = "https://api.gbif.org";
inline constexpr std::string_view GBIF_SITE = "https://www.gbif.org";
// GBIF's licence addresses use plain http; only that exact form is mapped.
inline constexpr std::string_view CREATIVE_COMMONS_SITE = "http://creativecommons.org";
inline constexpr std::uint64_t GBIF_MAX_PAGE_SIZE = 1000;

Request build_gbif_request(const Agent& agent, std::string_view query, std::uint64_t per_source);

// The licence of a dataset's licence text (see above).
std::optional<std::string> gbif_license(std::string_view text);

// One dataset as a finished Dataset, or nothing.
std::optional<Dataset> gbif_to_dataset(const nlohmann::json& dataset);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_gbif(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
