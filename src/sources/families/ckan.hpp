// The CKAN family: one package search against a portal's action API, and the
// mapping of the packages it returns into records. The answer counts only
// when the portal says "success": true; a successful answer without a
// package list is simply empty.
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

// GET <api_base>/package_search?q=&fq=dataset_type:dataset&rows=n
Request build_ckan_request(const Agent& agent, const CkanPortal& portal, std::string_view query,
                           std::uint64_t per_source);

// One package object into a finished record; nothing when the package has no
// name or the record is rejected by Dataset::finish.
std::optional<Dataset> ckan_package_to_dataset(const nlohmann::json& package, const CkanPortal& portal);

// The first `per_source` records of an answer, or Shape when the portal did
// not report success.
DatasetsOrError read_ckan_answer(const nlohmann::json& answer, const CkanPortal& portal, std::uint64_t per_source);

DatasetsOrError ckan_search(const Agent& agent, const CkanPortal& portal, std::string_view query,
                            std::uint64_t per_source);

}  // namespace vlk
