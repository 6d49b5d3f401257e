// Materials Project (MPContribs): the contributed projects of the MPContribs
// API, at most 500 in one request with a fixed field list. The title is a
// project's long title; its short title opens the description when the two
// differ. An answer without a "data" list is an empty listing, not a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view MATERIALS_PROJECT_API = "https://contribs-api.materialsproject.org";
inline constexpr std::string_view MATERIALS_PROJECT_SITE = "https://contribs.materialsproject.org";
inline constexpr std::uint64_t MATERIALS_PROJECT_MAX_PROJECTS = 500;
inline constexpr std::string_view MATERIALS_PROJECT_PUBLISHER = "Materials Project";

Request build_materials_project_request(const Agent& agent);

// Every project of "/data" that maps; nothing when there is no such list.
std::vector<Dataset> materials_project_projects(const nlohmann::json& answer);

// One project as a finished Dataset, or nothing.
std::optional<Dataset> materials_project_to_dataset(const nlohmann::json& project);

// The registry's entry point: the whole listing.
DatasetsOrError list_materials_project(const AdapterCtx& ctx);

}  // namespace vlk
