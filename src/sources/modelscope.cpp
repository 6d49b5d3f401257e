/*
 * Searches ModelScope's dataset endpoint once and turns each element of its Data array into a
 * Dataset. modelscope_request builds the GET. search_modelscope sends it and hands the Data list
 * to map_list_at with modelscope_to_dataset, which drops elements that lack a namespace or a name.
 */
#include "sources/modelscope.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/query_helpers.hpp"
#include "sources/record_helpers.hpp"

namespace vlk {

Request modelscope_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  // PageNumber is fixed at 1, so only the first page is ever fetched and a per_source above
  // MODELSCOPE_MAX_PAGE_SIZE still yields at most one page.
  return query_u32(Request::from_default(agent, std::string(MODELSCOPE_SITE) + "/api/v1/dolphin/datasets")
                       .query("Query", query)
                       .query_u64("PageSize", page_size_within(per_source, MODELSCOPE_MAX_PAGE_SIZE)),
                   "PageNumber", 1);
}

std::optional<Dataset> modelscope_to_dataset(const nlohmann::json& element) {
  const auto owner = json_str(element, "/Namespace");
  if (!owner) return std::nullopt;
  const auto name = json_str(element, "/Name");
  if (!name) return std::nullopt;

  // Namespace "a" with name "b" gives the title "a/b" and the page MODELSCOPE_SITE +
  // "/datasets/a/b".
  Dataset dataset = Dataset::new_(fmt::format("{}/{}", *owner, *name),
                                  fmt::format("{}/datasets/{}/{}", MODELSCOPE_SITE, *owner, *name))
                        .with_description(json_str(element, "/Description"));
  dataset.publisher = owner;
  dataset.license = json_str(element, "/License");
  // A missing LastUpdatedTime leaves updated unset instead of calling unix_day.
  if (const auto updated = json_u64(element, "/LastUpdatedTime")) dataset.updated = unix_day(*updated);
  dataset.size_bytes = json_u64(element, "/StorageSize");
  // A StorageSize of 0 is treated as unknown, not as an empty dataset.
  if (dataset.size_bytes == 0u) dataset.size_bytes.reset();
  dataset.popularity = json_u64(element, "/Downloads");
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_modelscope(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  JsonOrError answer = get_json(modelscope_request(ctx.agent, query, per_source));
  // A fetch failure is returned as it came, so the caller sees the network or status error and not
  // a shape error.
  if (!answer) return std::unexpected(std::move(answer.error()));
  return map_list_at(*answer, "/Data", MODELSCOPE_NO_DATA, per_source, modelscope_to_dataset);
}

}  // namespace vlk
