/*
 * Fetches the UCI list in one catalog request and maps each element of "/data" with
 * uci_to_dataset, which links the record to the dataset's page by its numeric id.
 */
#include "sources/uci.hpp"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/map_items.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

Request uci_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(UCI_API) + "/api/datasets/list");
}

std::optional<Dataset> uci_to_dataset(const nlohmann::json& element) {
  const auto id = json_u64(element, "/id");
  // The id must come back from json_u64 and the name from json_str; lacking either, the element is
  // dropped without failing the listing.
  if (!id) return std::nullopt;
  const auto name = json_str(element, "/name");
  if (!name) return std::nullopt;
  return Dataset::finish(Dataset::new_(*name, fmt::format("{}/dataset/{}", UCI_SITE, *id)));
}

DatasetsOrError list_uci(const AdapterCtx& ctx) {
  JsonOrError answer = get_json(uci_request(ctx.agent));
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The largest uint64 as the limit leaves the listing uncapped.
  return map_items(json_find(*answer, "/data"), std::numeric_limits<std::uint64_t>::max(), uci_to_dataset);
}

}  // namespace vlk
