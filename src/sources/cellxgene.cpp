/*
 * Lists every CELLxGENE Curation API collection in a single request. list_cellxgene builds the
 * request and fetches the JSON. cellxgene_collections then hands each list member to
 * cellxgene_to_dataset through map_array_answer and keeps the members that map.
 */
#include "sources/cellxgene.hpp"

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/record_helpers.hpp"

namespace vlk {

using nlohmann::json;

Request build_cellxgene_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(CELLXGENE_API) + "/curation/v1/collections");
}

DatasetsOrError cellxgene_collections(const json& answer) {
  return map_array_answer(answer, CELLXGENE_NOT_A_LIST, cellxgene_to_dataset);
}

// Both a name and a collection_url are required. The date is revised_at, falling back to
// published_at, and is then normalized.
std::optional<Dataset> cellxgene_to_dataset(const json& collection) {
  const auto name = json_str(collection, "/name");
  const auto address = json_str(collection, "/collection_url");
  if (!name || !address) return std::nullopt;

  Dataset record = Dataset::new_(*name, *address).with_description(json_str(collection, "/description"));
  record.publisher = CELLXGENE_PUBLISHER;
  record.license = CELLXGENE_LICENSE;
  record.updated = normalize_date(first_json_str(collection, {"/revised_at", "/published_at"}));
  return Dataset::finish(std::move(record));
}

DatasetsOrError list_cellxgene(const AdapterCtx& ctx) {
  const auto answer = get_json(build_cellxgene_request(ctx.agent));
  if (!answer) return std::unexpected(answer.error());
  return cellxgene_collections(*answer);
}

}  // namespace vlk
