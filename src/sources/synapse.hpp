// Synapse: entities found by the REST API's full-text search, datasets first
// and projects after: the project search is asked only for the part of the
// wanted count that the datasets left open. The stop flag is read before
// each of the two requests; whatever ends the project step ends the call and
// drops the dataset records. The landing page is the entity's page on the
// Synapse site.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

inline constexpr std::string_view SYNAPSE_API = "https://repo-prod.prod.sagebase.org";
inline constexpr std::string_view SYNAPSE_SITE = "https://www.synapse.org";
inline constexpr std::string_view SYNAPSE_NO_HITS = "no hits";

// The POST of one search for entities of `node_type` ("dataset" or
// "project"): the query words as search terms, `size` hits wanted.
Request build_synapse_request(const Agent& agent, std::string_view node_type, std::span<const std::string_view> words,
                              std::uint64_t size);

// Up to `limit` records of one answer; Shape "no hits" unless the answer is
// an object with "hits" or "found".
DatasetsOrError synapse_hits(const nlohmann::json& answer, std::uint64_t limit);

// One hit as a finished Dataset, or nothing.
std::optional<Dataset> synapse_to_dataset(const nlohmann::json& hit);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_synapse(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
