// The Dataverse family: one dataset search against an installation's search
// API, and the mapping of its items into records.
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

// GET <base>/api/search?q=&type=dataset&per_page=n (n capped at 1000; 1 for 0)
Request build_dataverse_request(const Agent& agent, const DataverseSite& site, std::string_view query,
                                std::uint64_t per_source);

// One search item into a finished record; nothing without a name and url.
std::optional<Dataset> dataverse_item_to_dataset(const nlohmann::json& item);

// Shape "no data.items" when the answer has nothing at /data/items.
DatasetsOrError read_dataverse_answer(const nlohmann::json& answer, std::uint64_t per_source);

DatasetsOrError dataverse_search(const Agent& agent, const DataverseSite& site, std::string_view query,
                                 std::uint64_t per_source);

}  // namespace vlk
