// PhysioNet: the published projects of the PhysioNet API in one request; the
// answer is a bare list holding every version of every project. Only a
// project's latest version is kept, and software and models are left out.
// The landing page is the versioned project page on the PhysioNet site; the
// version's DOI is the record's DOI and the project's own DOI an alias.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view PHYSIONET_API = "https://physionet.org";
inline constexpr std::string_view PHYSIONET_SITE = "https://physionet.org";
inline constexpr std::string_view PHYSIONET_NOT_A_LIST = "expected a list of projects";

Request build_physionet_request(const Agent& agent);

// Every project of the answer that maps, or Shape "expected a list of
// projects" when the answer is not a list.
DatasetsOrError physionet_projects(const nlohmann::json& answer);

// One project version as a finished Dataset, or nothing for an older version,
// software, a model, or a project without slug, version or title.
std::optional<Dataset> physionet_to_dataset(const nlohmann::json& project);

// The registry's entry point: the whole listing.
DatasetsOrError list_physionet(const AdapterCtx& ctx);

}  // namespace vlk
