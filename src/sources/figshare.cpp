/*
 * Searches Figshare for dataset articles with a single POST. search_figshare returns an empty list
 * for short queries without sending anything. Otherwise it sends build_figshare_request through
 * get_json, and read_answer passes the parsed answer to figshare_articles. That function maps the
 * top-level array through figshare_to_dataset, up to per_source records.
 */
#include "sources/figshare.hpp"

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/record_helpers.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {

Request build_figshare_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  Request request = Request::from_default(agent, std::string(FIGSHARE_API) + "/v2/articles/search");
  request.post = true;
  // item_type limits the search to datasets, and page_size comes from page_size_within with
  // FIGSHARE_MAX_PAGE_SIZE as its cap.
  request.body = nlohmann::json{{"search_for", query},
                                {"item_type", FIGSHARE_DATASET_TYPE},
                                {"page_size", page_size_within(per_source, FIGSHARE_MAX_PAGE_SIZE)}};
  return request;
}

DatasetsOrError figshare_articles(const nlohmann::json& answer, std::uint64_t limit) {
  // The empty pointer "" names the whole answer, so the article list must be the top-level value.
  return map_array_at(answer, "", "expected a list of articles", limit, figshare_to_dataset);
}

std::optional<Dataset> figshare_to_dataset(const nlohmann::json& article) {
  const auto title = json_str(article, "/title");
  const auto url = json_str(article, "/url_public_html");
  if (!title || !url) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, *url);
  dataset.doi = normalize_doi(json_str(article, "/doi").value_or(""));
  dataset.updated = normalize_date(first_json_str(article, {"/modified_date", "/published_date"}));
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_figshare(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  // A query of two characters gives an empty success, not an error, and no request is made.
  if (count_chars(query) < FIGSHARE_MIN_QUERY_CHARS) return std::vector<Dataset>{};
  const auto read = [&](const nlohmann::json& answer) { return figshare_articles(answer, per_source); };
  return read_answer(get_json(build_figshare_request(ctx.agent, query, per_source)), read);
}

}  // namespace vlk
