// OpenML: the list of every active dataset, downloaded in one request and
// kept as the source's catalog. OpenML lists each version of a dataset on its
// own; one record per name is kept, the highest version's, at the place
// where the name first appeared. The description gives the dataset's rows
// and features when both are listed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/request.hpp"
#include "sources/adapter.hpp"

namespace vlk {

inline constexpr std::string_view OPENML_API = "https://www.openml.org";
inline constexpr std::string_view OPENML_SITE = "https://www.openml.org";
inline constexpr std::string_view OPENML_NO_LIST = "no data.dataset list";

// The GET of the whole list, with the catalog timeout.
Request openml_request(const Agent& agent);

// Every listed dataset, one per name; Shape "no data.dataset list" when the
// answer holds no non-empty list.
DatasetsOrError openml_listing(const nlohmann::json& answer);

// "{rows} rows, {features} features" from the element's qualities, or
// nothing unless both numbers are listed.
std::optional<std::string> openml_shape_text(const nlohmann::json& element);

// The registry's entry point: the whole listing.
DatasetsOrError list_openml(const AdapterCtx& ctx);

}  // namespace vlk
