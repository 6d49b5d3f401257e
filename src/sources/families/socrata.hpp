// The Socrata Discovery family: one catalog search against a regional
// discovery service, and the mapping of its results into records.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/agent.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/family_config.hpp"

namespace vlk {

// GET <base>/api/catalog/v1?q=&only=dataset&limit=n
Request build_socrata_request(const Agent& agent, const SocrataDiscovery& service, std::string_view query,
                              std::uint64_t per_source);

// One result into a finished record; nothing without a name or without both
// a link and a permalink. The permalink is kept as an alias.
std::optional<Dataset> socrata_result_to_dataset(const nlohmann::json& result);

// Shape "no results array" unless the answer is an object with "results".
DatasetsOrError read_socrata_answer(const nlohmann::json& answer, std::uint64_t per_source);

DatasetsOrError socrata_search(const Agent& agent, const SocrataDiscovery& service, std::string_view query,
                               std::uint64_t per_source);

}  // namespace vlk
