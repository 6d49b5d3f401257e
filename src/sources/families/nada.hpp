// The NADA family: one catalog search against a microdata catalog, and the
// mapping of its rows into records. Base addresses end in "/index.php".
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

// GET <base>/api/catalog/search?sk=&ps=n
Request build_nada_request(const Agent& agent, const NadaCatalog& catalog, std::string_view query,
                           std::uint64_t per_source);

// One catalog row into a finished record; nothing without a title and an id.
// A row without its own url lands on "<base>/catalog/<id>".
std::optional<Dataset> nada_item_to_dataset(const nlohmann::json& item, const NadaCatalog& catalog);

// Shape "no result.rows" when the answer has nothing at /result/rows.
DatasetsOrError read_nada_answer(const nlohmann::json& answer, const NadaCatalog& catalog, std::uint64_t per_source);

DatasetsOrError nada_search(const Agent& agent, const NadaCatalog& catalog, std::string_view query,
                            std::uint64_t per_source);

}  // namespace vlk
