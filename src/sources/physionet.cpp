/*
 * Fetches the published-projects listing in one GET request and maps each element of the bare
 * array into a Dataset. list_physionet returns a fetch error unchanged. Otherwise
 * physionet_projects runs physionet_to_dataset over the array, which drops older versions,
 * software and models, and projects lacking a slug, version or title.
 */
#include "sources/physionet.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/record_helpers.hpp"

namespace vlk {
namespace {

using nlohmann::json;

// Only the JSON value false marks an older version; anything else lets it in.
bool is_older_version(const json& project) {
  const json* latest = json_find(project, "/is_latest_version");
  return latest != nullptr && latest->is_boolean() && !latest->get<bool>();
}

bool is_software_or_model(const json& project) {
  const auto type = json_str(project, "/resource_type");
  return type && (*type == "Software" || *type == "Model");
}

}  // namespace

Request build_physionet_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(PHYSIONET_API) + "/api/v1/projects/published/");
}

DatasetsOrError physionet_projects(const json& answer) {
  return map_array_answer(answer, PHYSIONET_NOT_A_LIST, physionet_to_dataset);
}

std::optional<Dataset> physionet_to_dataset(const json& project) {
  if (is_older_version(project) || is_software_or_model(project)) return std::nullopt;
  const auto slug = json_str(project, "/slug");
  const auto version = json_str(project, "/version");
  const auto title = json_str(project, "/title");
  if (!slug || !version || !title) return std::nullopt;

  // The landing page is built from slug and version: slug "abc" at version "1.0" gives
  // PHYSIONET_SITE followed by "/content/abc/1.0/".
  Dataset record = Dataset::new_(*title, fmt::format("{}/content/{}/{}/", PHYSIONET_SITE, *slug, *version))
                       .with_description(json_str(project, "/abstract"));
  // A version DOI text decides even when it holds no DOI.
  record.doi = normalize_doi(first_json_str(project, {"/version_doi", "/core_doi"}).value_or(""));
  // A missing license name or storage size leaves that field empty without rejecting the project.
  record.license = json_str(project, "/license/name");
  record.size_bytes = json_u64(project, "/main_storage_size");
  record.updated = normalize_date(json_str(project, "/publish_date"));
  const auto core_doi = normalize_doi(json_str(project, "/core_doi").value_or(""));
  // The core DOI becomes an alias only when it normalises and differs from the record's DOI. When
  // the record's DOI already came from core_doi, this comparison keeps it from being listed twice.
  if (core_doi && core_doi != record.doi) record.aliases.push_back(*core_doi);
  return Dataset::finish(std::move(record));
}

DatasetsOrError list_physionet(const AdapterCtx& ctx) {
  const auto answer = get_json(build_physionet_request(ctx.agent));
  if (!answer) return std::unexpected(answer.error());
  return physionet_projects(*answer);
}

}  // namespace vlk
