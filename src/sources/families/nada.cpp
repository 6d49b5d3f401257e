/*
 * Searches one NADA microdata catalog. nada_search builds the GET with build_nada_request, fetches
 * it with get_json, and gives the answer to read_nada_answer. That reader finds /result/rows and
 * maps each row through nada_item_to_dataset. Errors from get_json are returned unchanged.
 */
#include "sources/families/nada.hpp"

#include <string>

#include <fmt/format.h>

#include "lib/map_items.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"

namespace vlk {

namespace {

using nlohmann::json;

// Catalogs fill empty abstracts with the literal word.
std::optional<std::string> item_abstract(const json& item) {
  auto abstract = json_str(item, "/abstract");
  // An absent abstract compares unequal to "null" and is returned as nothing anyway; only the
  // exact lowercase text is dropped.
  if (abstract == "null") return std::nullopt;
  return abstract;
}

}  // namespace

Request build_nada_request(const Agent& agent, const NadaCatalog& catalog, std::string_view query,
                           std::uint64_t per_source) {
  // Unlike the Dataverse and EBI builders, per_source is sent as is, with no cap and no change for
  // zero.
  return Request::from_default(agent, std::string(catalog.base) + "/api/catalog/search")
      .query("sk", query)
      .query_u64("ps", per_source);
}

std::optional<Dataset> nada_item_to_dataset(const json& item, const NadaCatalog& catalog) {
  const auto title = json_str(item, "/title");
  const auto id = json_str(item, "/id");
  if (!title || !id) return std::nullopt;
  // value_or builds the fallback text even when the row has a url. For id "12", a row without a
  // url gets "<base>/catalog/12".
  const std::string url = json_str(item, "/url").value_or(fmt::format("{}/catalog/{}", catalog.base, *id));

  Dataset record = Dataset::new_(*title, url).with_description(item_abstract(item));
  record.publisher = json_str(item, "/authoring_entity");
  // A row without a doi leaves doi as Dataset::new_ set it.
  if (const auto doi = json_str(item, "/doi")) record.doi = normalize_doi(*doi);
  record.updated = normalize_date(json_str(item, "/changed"));
  record.popularity = json_u64(item, "/total_downloads");
  return Dataset::finish(std::move(record));
}

DatasetsOrError read_nada_answer(const json& answer, const NadaCatalog& catalog, std::uint64_t per_source) {
  const json* rows = json_find(answer, "/result/rows");
  // Only a missing path is reported here; the rows themselves go to map_items with per_source as
  // its limit.
  if (rows == nullptr) return std::unexpected(FetchError::shape("no result.rows"));
  return map_items(rows, per_source, [&](const json& item) { return nada_item_to_dataset(item, catalog); });
}

DatasetsOrError nada_search(const Agent& agent, const NadaCatalog& catalog, std::string_view query,
                            std::uint64_t per_source) {
  auto answer = get_json(build_nada_request(agent, catalog, query, per_source));
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_nada_answer(*answer, catalog, per_source);
}

}  // namespace vlk
