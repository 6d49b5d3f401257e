/*
 * Lists Materials Project contributions with one request for up to 500 projects.
 * materials_project_projects maps every item of the answer's "/data" through
 * materials_project_to_dataset. That function titles each record by its long title, folds a
 * differing short title into the description and sets a fixed publisher. A failed fetch is passed
 * on as the error.
 */
#include "sources/materials_project.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/map_items.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {
namespace {

using nlohmann::json;

// The licence code MPContribs gives for Creative Commons Attribution 4.0.
constexpr std::string_view CC_BY_4_CODE = "CCA4";

// The short title first when the long title says something else, so that
// neither title is lost from a record that shows only the long one.
std::optional<std::string> project_description(const std::string& short_title, const std::string& long_title,
                                               const std::optional<std::string>& description) {
  // With title "X", long title "X study" and description "d", the result is "X. d"; equal titles
  // leave the description as it is.
  if (long_title == short_title) return description;
  if (description) return fmt::format("{}. {}", short_title, *description);
  return short_title;
}

}  // namespace

Request build_materials_project_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(MATERIALS_PROJECT_API) + "/projects/")
      .query("_fields", "name,title,long_title,description,license")
      .query_u64("_limit", MATERIALS_PROJECT_MAX_PROJECTS);
}

std::vector<Dataset> materials_project_projects(const json& answer) {
  return map_items(json_find(answer, "/data"), EVERY_ITEM, materials_project_to_dataset);
}

std::optional<Dataset> materials_project_to_dataset(const json& project) {
  const auto name = json_str(project, "/name");
  if (!name) return std::nullopt;
  // A project with only a name gets that name as both titles, so its description passes through
  // unchanged.
  const std::string short_title = json_str(project, "/title").value_or(*name);
  const std::string long_title = json_str(project, "/long_title").value_or(short_title);
  const auto description = project_description(short_title, long_title, json_str(project, "/description"));

  Dataset record = Dataset::new_(long_title, fmt::format("{}/projects/{}", MATERIALS_PROJECT_SITE, *name))
                       .with_description(description);
  record.publisher = MATERIALS_PROJECT_PUBLISHER;
  // Any other licence code leaves the licence unset.
  if (json_text_is(project, "/license", CC_BY_4_CODE)) record.license = "CC-BY-4.0";
  return Dataset::finish(std::move(record));
}

DatasetsOrError list_materials_project(const AdapterCtx& ctx) {
  const auto answer = get_json(build_materials_project_request(ctx.agent));
  if (!answer) return std::unexpected(answer.error());
  return materials_project_projects(*answer);
}

}  // namespace vlk
