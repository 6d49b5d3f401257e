// UCI Machine Learning Repository: the repository's whole dataset list in one
// request, kept as the source's catalog. A list that is missing from the
// answer is an empty listing, not a failure; the catalog download turns it
// into its own "came back empty" failure.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view UCI_API = "https://archive.ics.uci.edu";
inline constexpr std::string_view UCI_SITE = "https://archive.ics.uci.edu";

// The GET of the list, without query pairs, with the catalog timeout.
Request uci_request(const Agent& agent);

// One element of "/data" as a finished Dataset, or nothing without an id or
// a name.
std::optional<Dataset> uci_to_dataset(const nlohmann::json& element);

// The registry's entry point: the whole listing.
DatasetsOrError list_uci(const AdapterCtx& ctx);

}  // namespace vlk
