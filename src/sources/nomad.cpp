/*
 * Lists NOMAD's published datasets page by page. list_nomad gives collect_cursor_pages a callback
 * that builds the request for a continuation value, fetches it and turns the answer into a
 * CursorPage with nomad_page. The page's next value feeds the following call, within
 * NOMAD_MAX_PAGES and the stop flag.
 */
#include "sources/nomad.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/map_items.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

using nlohmann::json;

Request build_nomad_request(const Agent& agent, const std::optional<std::string>& after) {
  Request request = Request::from_catalog(agent, std::string(NOMAD_API) + "/prod/v1/api/v1/datasets/");
  request.query_u64("page_size", NOMAD_PAGE_SIZE);
  // The first call has no continuation value and sends no page_after_value.
  if (after) request.query("page_after_value", *after);
  return request;
}

CursorPage nomad_page(const json& answer) {
  // EVERY_ITEM puts no cap on a page. A missing /data list gives no records, not an error.
  return CursorPage{.records = map_items(json_find(answer, "/data"), EVERY_ITEM, nomad_to_dataset),
                    .next = json_str(answer, "/pagination/next_page_after_value")};
}

std::optional<Dataset> nomad_to_dataset(const json& dataset) {
  const auto id = json_str(dataset, "/dataset_id");
  const auto name = json_str(dataset, "/dataset_name");
  // Both fields are required; the id "abc" builds NOMAD_SITE + "/prod/v1/gui/dataset/id/abc".
  if (!id || !name) return std::nullopt;

  Dataset record = Dataset::new_(*name, fmt::format("{}/prod/v1/gui/dataset/id/{}", NOMAD_SITE, *id));
  record.doi = normalize_doi(json_str(dataset, "/doi").value_or(""));
  record.updated = normalize_date(json_str(dataset, "/dataset_create_time"));
  return Dataset::finish(std::move(record));
}

DatasetsOrError list_nomad(const AdapterCtx& ctx) {
  return collect_cursor_pages(ctx.stop, NOMAD_MAX_PAGES, [&](const std::optional<std::string>& after) {
    const auto answer = get_json(build_nomad_request(ctx.agent, after));
    // A fetch error is wrapped in the callback's return type.
    if (!answer) return CursorPageOrError(std::unexpected(answer.error()));
    return CursorPageOrError(nomad_page(*answer));
  });
}

}  // namespace vlk
