// CZ CELLxGENE Discover: every collection of the Curation API in one
// request; the answer is a bare list. Each collection's own address is its
// landing page; publisher and licence are the same for every collection.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view CELLXGENE_API = "https://api.cellxgene.cziscience.com";
inline constexpr std::string_view CELLXGENE_PUBLISHER = "CZ CELLxGENE Discover";
// The portal publishes all of its data under this licence.
inline constexpr std::string_view CELLXGENE_LICENSE = "CC-BY-4.0";
inline constexpr std::string_view CELLXGENE_NOT_A_LIST = "expected a list of collections";

Request build_cellxgene_request(const Agent& agent);

// Every collection of the answer that maps, or Shape "expected a list of
// collections" when the answer is not a list.
DatasetsOrError cellxgene_collections(const nlohmann::json& answer);

// One collection as a finished Dataset, or nothing.
std::optional<Dataset> cellxgene_to_dataset(const nlohmann::json& collection);

// The registry's entry point: the whole listing.
DatasetsOrError list_cellxgene(const AdapterCtx& ctx);

}  // namespace vlk
