/*
 * Searches a Socrata discovery service for datasets. socrata_search builds the GET with
 * build_socrata_request and fetches it with get_json. read_socrata_answer then checks for
 * "results" and maps each result through socrata_result_to_dataset. Errors from get_json pass
 * through unchanged.
 */
#include "sources/families/socrata.hpp"

#include <string>

#include "lib/map_items.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"

namespace vlk {

namespace {

using nlohmann::json;

}  // namespace

Request build_socrata_request(const Agent& agent, const SocrataDiscovery& service, std::string_view query,
                              std::uint64_t per_source) {
  // limit carries per_source unchanged; this builder has no cap and no adjustment for zero.
  return Request::from_default(agent, std::string(service.base) + "/api/catalog/v1")
      .query("q", query)
      .query("only", "dataset")
      .query_u64("limit", per_source);
}

std::optional<Dataset> socrata_result_to_dataset(const json& result) {
  const auto title = json_str(result, "/resource/name");
  const auto permalink = json_str(result, "/permalink");
  // The link is preferred, and the permalink becomes the url only when there is no link.
  const auto url = json_str(result, "/link").or_else([&] { return permalink; });
  if (!title || !url) return std::nullopt;

  Dataset record = Dataset::new_(*title, *url).with_description(json_str(result, "/resource/description"));
  // attribution names the publisher; the metadata domain is used only when attribution is absent.
  record.publisher =
      json_str(result, "/resource/attribution").or_else([&] { return json_str(result, "/metadata/domain"); });
  record.license = json_str(result, "/metadata/license");
  record.updated = normalize_date(json_str(result, "/resource/updatedAt"));
  record.popularity = json_u64(result, "/resource/download_count");
  // When there is no link, the permalink is both the url and an alias of the same record.
  if (permalink) record.aliases.push_back(*permalink);
  return Dataset::finish(std::move(record));
}

DatasetsOrError read_socrata_answer(const json& answer, std::uint64_t per_source) {
  // This test checks only that "results" is present; what it holds is left to map_items.
  if (!answer.is_object() || json_find(answer, "/results") == nullptr) {
    return std::unexpected(FetchError::shape("no results array"));
  }
  // json_find runs a second time on the same answer, so it finds the same node the test above saw.
  return map_items(json_find(answer, "/results"), per_source,
                   [](const json& result) { return socrata_result_to_dataset(result); });
}

DatasetsOrError socrata_search(const Agent& agent, const SocrataDiscovery& service, std::string_view query,
                               std::uint64_t per_source) {
  auto answer = get_json(build_socrata_request(agent, service, query, per_source));
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_socrata_answer(*answer, per_source);
}

}  // namespace vlk
