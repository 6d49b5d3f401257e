/*
 * Downloads OpenML's list of active datasets in one catalog request and keeps one record per name.
 * list_openml fetches the list, and openml_listing walks the data.dataset array. For each name it
 * keeps the element with the highest version, in the slot where that name first appeared.
 * openml_record builds each record, with a rows-and-features description from openml_shape_text.
 */
#include "sources/openml.hpp"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {
namespace {

std::optional<std::uint64_t> quality_value(const nlohmann::json* qualities, std::string_view name) {
  if (qualities == nullptr || !qualities->is_array()) return std::nullopt;
  for (const auto& quality : *qualities) {
    // Entries are scanned in order; a same-named entry whose value is not a u64 is passed over for
    // a later one.
    if (json_str(quality, "/name") != name) continue;
    if (auto value = json_u64(quality, "/value")) return value;
  }
  return std::nullopt;
}

// The version is kept beside the unfinished record so that later elements with the same name can
// be compared against it.
struct VersionedRecord {
  std::uint64_t version;
  Dataset record;
};

Dataset openml_record(std::string_view name, std::uint64_t id, const nlohmann::json& element) {
  const std::optional<std::string> shape = openml_shape_text(element);
  return Dataset::new_(name, fmt::format("{}/d/{}", OPENML_SITE, id)).with_description(shape);
}

}  // namespace

Request openml_request(const Agent& agent) {
  // The path asks for at most 20000 active datasets in the single request.
  return Request::from_catalog(agent, std::string(OPENML_API) + "/api/v1/json/data/list/limit/20000/status/active");
}

std::optional<std::string> openml_shape_text(const nlohmann::json& element) {
  const nlohmann::json* qualities = json_find(element, "/quality");
  const auto rows = quality_value(qualities, "NumberOfInstances");
  const auto features = quality_value(qualities, "NumberOfFeatures");
  if (!rows || !features) return std::nullopt;
  // 150 instances and 5 features give "150 rows, 5 features".
  return fmt::format("{} rows, {} features", *rows, *features);
}

DatasetsOrError openml_listing(const nlohmann::json& answer) {
  const nlohmann::json* list = json_find(answer, "/data/dataset");
  // An empty list is treated like a missing one and reported as a shape error.
  if (list == nullptr || !list->is_array() || list->empty())
    return std::unexpected(FetchError::shape(std::string(OPENML_NO_LIST)));

  std::vector<VersionedRecord> candidates;
  std::unordered_map<std::string, std::size_t> position_of_name;
  for (const auto& element : *list) {
    const auto id = json_u64(element, "/did");
    const auto name = json_str(element, "/name");
    if (!id || !name) continue;
    // A missing version counts as 0, so any element with a version above 0 replaces it.
    const std::uint64_t version = json_u64(element, "/version").value_or(0);
    // try_emplace records the index that a new name will take, and leaves an existing entry
    // unchanged.
    const auto [seen, is_new] = position_of_name.try_emplace(*name, candidates.size());
    if (is_new) {
      candidates.push_back({version, openml_record(*name, *id, element)});
    } else if (candidates[seen->second].version < version) {
      candidates[seen->second] = {version, openml_record(*name, *id, element)};
    }
  }

  std::vector<Dataset> records;
  for (VersionedRecord& candidate : candidates) {
    // finish runs only after duplicates are removed, so if the winning version fails it, that name
    // is dropped rather than falling back to an older version.
    if (auto record = Dataset::finish(std::move(candidate.record))) records.push_back(std::move(*record));
  }
  return records;
}

DatasetsOrError list_openml(const AdapterCtx& ctx) {
  JsonOrError answer = get_json(openml_request(ctx.agent));
  if (!answer) return std::unexpected(std::move(answer.error()));
  return openml_listing(*answer);
}

}  // namespace vlk
