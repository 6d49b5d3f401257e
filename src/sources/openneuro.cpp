/*
 * Lists every OpenNeuro dataset through its GraphQL endpoint, following each page's endCursor.
 * list_openneuro gives collect_cursor_pages a callback that POSTs OPENNEURO_DATASETS_QUERY with
 * the cursor. openneuro_page turns the datasets connection into records from its edges, plus the
 * next cursor, which it offers only when hasNextPage is true.
 */
#include "sources/openneuro.hpp"

#include "lib/json_read.hpp"
#include "lib/map_items.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/record_helpers.hpp"

namespace vlk {
namespace {

using nlohmann::json;

// Only the JSON value true counts: a text "true" is no promise of a page.
bool announces_next_page(const json& datasets) {
  const json* flag = json_find(datasets, "/pageInfo/hasNextPage");
  return flag != nullptr && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

Request build_openneuro_request(const Agent& agent, const std::optional<std::string>& cursor) {
  Request request = Request::from_catalog(agent, std::string(OPENNEURO_API) + "/crn/graphql");
  request.post = true;
  // The first page sends "after": null because there is no cursor yet.
  request.body =
      json{{"query", OPENNEURO_DATASETS_QUERY}, {"variables", {{"after", cursor ? json(*cursor) : json(nullptr)}}}};
  return request;
}

CursorPageOrError openneuro_page(const json& answer) {
  const auto datasets = list_at(answer, "/data/datasets", OPENNEURO_NO_DATASETS);
  // A missing data.datasets is an error for the page, while a missing edges list only gives no
  // records.
  if (!datasets) return std::unexpected(datasets.error());
  CursorPage page{.records = map_items(json_find(**datasets, "/edges"), EVERY_ITEM, openneuro_to_dataset),
                  .next = std::nullopt};
  // Without a true hasNextPage, next stays empty even when endCursor is present, and that is what
  // ends the paging.
  if (announces_next_page(**datasets)) page.next = json_str(**datasets, "/pageInfo/endCursor");
  return page;
}

std::optional<Dataset> openneuro_to_dataset(const json& edge) {
  const auto id = json_str(edge, "/node/id");
  if (!id) return std::nullopt;
  const auto name = json_str(edge, "/node/latestSnapshot/description/Name");

  // A dataset without a Name is titled by its id.
  Dataset record = Dataset::new_(name.value_or(*id), std::string(OPENNEURO_SITE) + "/datasets/" + *id);
  record = with_markdown_description(std::move(record), json_markdown(edge, "/node/latestSnapshot/readme"));
  record.publisher = "OpenNeuro";
  record.doi = normalize_doi(json_str(edge, "/node/latestSnapshot/description/DatasetDOI").value_or(""));
  auto license = json_str(edge, "/node/latestSnapshot/description/License");
  // A license longer than OPENNEURO_MAX_LICENSE_CHARS characters, as count_chars counts them, is
  // left out.
  if (license && count_chars(*license) <= OPENNEURO_MAX_LICENSE_CHARS) record.license = std::move(license);
  record.updated = normalize_date(json_str(edge, "/node/latestSnapshot/created"));
  record.size_bytes = json_u64(edge, "/node/latestSnapshot/size");
  record.popularity = json_u64(edge, "/node/analytics/downloads");
  return Dataset::finish(std::move(record));
}

DatasetsOrError list_openneuro(const AdapterCtx& ctx) {
  return collect_cursor_pages(ctx.stop, OPENNEURO_MAX_PAGES, [&](const std::optional<std::string>& cursor) {
    const auto answer = get_json(build_openneuro_request(ctx.agent, cursor));
    if (!answer) return CursorPageOrError(std::unexpected(answer.error()));
    // An error from openneuro_page is returned as it is.
    return openneuro_page(*answer);
  });
}

}  // namespace vlk
