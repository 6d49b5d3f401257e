/*
 * Searches one Dataverse installation for datasets. dataverse_search builds the GET with
 * build_dataverse_request, sends it through get_json, and hands the parsed answer to
 * read_dataverse_answer. That reader finds /data/items and maps each item through
 * dataverse_item_to_dataset. An error from get_json is passed on as it came, and the reader and
 * mapper work on any parsed answer without touching the network.
 */
#include "sources/families/dataverse.hpp"

#include <algorithm>
#include <string>

#include "lib/map_items.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"

namespace vlk {

namespace {

using nlohmann::json;

// The search API refuses larger pages.
constexpr std::uint64_t DATAVERSE_MAX_PAGE = 1000;

}  // namespace

Request build_dataverse_request(const Agent& agent, const DataverseSite& site, std::string_view query,
                                std::uint64_t per_source) {
  // A per_source of zero still asks for one item rather than sending per_page=0; 5000 becomes
  // 1000, and 20 stays 20.
  const std::uint64_t page_size = per_source == 0 ? 1 : std::min(per_source, DATAVERSE_MAX_PAGE);
  return Request::from_default(agent, std::string(site.base) + "/api/search")
      .query("q", query)
      .query("type", "dataset")
      .query_u64("per_page", page_size);
}

std::optional<Dataset> dataverse_item_to_dataset(const json& item) {
  const auto title = json_str(item, "/name");
  const auto url = json_str(item, "/url");
  if (!title || !url) return std::nullopt;

  Dataset record = Dataset::new_(*title, *url).with_description(json_str(item, "/description"));
  record.publisher = json_str(item, "/publisher");
  // A missing global_id leaves doi as Dataset::new_ set it, instead of passing anything to
  // normalize_doi.
  if (const auto global_id = json_str(item, "/global_id")) record.doi = normalize_doi(*global_id);
  // updatedAt wins, and published_at is read only when updatedAt is absent; normalize_date gets
  // the optional either way.
  record.updated =
      normalize_date(json_str(item, "/updatedAt").or_else([&] { return json_str(item, "/published_at"); }));
  return Dataset::finish(std::move(record));
}

DatasetsOrError read_dataverse_answer(const json& answer, std::uint64_t per_source) {
  const json* items = json_find(answer, "/data/items");
  // Only a missing path is an error here; whatever sits at /data/items goes to map_items with
  // per_source as its limit.
  if (items == nullptr) return std::unexpected(FetchError::shape("no data.items"));
  return map_items(items, per_source, [](const json& item) { return dataverse_item_to_dataset(item); });
}

DatasetsOrError dataverse_search(const Agent& agent, const DataverseSite& site, std::string_view query,
                                 std::uint64_t per_source) {
  auto answer = get_json(build_dataverse_request(agent, site, query, per_source));
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_dataverse_answer(*answer, per_source);
}

}  // namespace vlk
