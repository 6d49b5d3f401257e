/*
 * Searches CERN Open Data for Dataset records page by page. search_cern plans how many pages of at
 * most CERN_MAX_PAGE_SIZE records it needs. collect_pages_simplifying then requests each page
 * through build_cern_request and maps the hits with cern_hits and cern_to_dataset. When the first
 * query is rejected, it retries with the text from simplify_lucene_query.
 */
#include "sources/cern.hpp"

#include <algorithm>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {

Request build_cern_request(const Agent& agent, std::string_view query, std::uint64_t page_size,
                           std::uint64_t page_number) {
  return Request::from_default(agent, std::string(CERN_API) + "/api/records/")
      .query("q", query)
      .query("type", "Dataset")
      .query_u64("size", page_size)
      .query_u64("page", page_number);
}

DatasetsOrError cern_hits(const nlohmann::json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/hits/hits", "no hits.hits", limit, cern_to_dataset);
}

std::optional<Dataset> cern_to_dataset(const nlohmann::json& hit) {
  const nlohmann::json* found = json_find(hit, "/metadata");
  if (found == nullptr) return std::nullopt;
  const nlohmann::json& metadata = *found;
  // The record number comes from the metadata recid, else the hit's own id. A hit with neither is
  // dropped, since the landing address needs it.
  auto record_id = json_str(metadata, "/recid");
  if (!record_id) record_id = json_str(hit, "/id");
  if (!record_id) return std::nullopt;
  const auto title = json_str(metadata, "/title");
  if (!title) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, std::string(CERN_SITE) + "/record/" + *record_id)
                        .with_description(json_str(metadata, "/abstract/description"));
  // The experiment may be a list or a single string; the list's first element is tried first.
  auto experiment = json_str(metadata, "/experiment/0");
  if (!experiment) experiment = json_str(metadata, "/experiment");
  if (experiment) dataset.publisher = "CERN " + *experiment;
  // A missing DOI is still passed to normalize_doi, as an empty string, rather than being skipped.
  dataset.doi = normalize_doi(json_str(metadata, "/doi").value_or(""));
  dataset.license = json_str(metadata, "/license/attribution");
  // Stored as given; unlike the update dates of the other sources, it does not go through
  // normalize_date.
  dataset.updated = json_str(metadata, "/date_published");
  dataset.size_bytes = json_u64(metadata, "/distribution/size");
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_cern(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const std::uint64_t page_size = page_size_within(per_source, CERN_MAX_PAGE_SIZE);
  // last_page is kept at least 1 even when pages_for yields 0.
  const PagePlan plan{.wanted = per_source,
                      .last_page = std::max<std::uint64_t>(1, pages_for(per_source, page_size)),
                      .stop_before_first = false};
  // Every page is asked with the same page_size. The text parameter lets a retry pass the
  // simplified query in place of the original.
  const auto ask_page = [&](std::string_view text, std::uint64_t page) {
    return get_json(build_cern_request(ctx.agent, text, page_size, page));
  };
  return collect_pages_simplifying(ctx.stop, plan, query, simplify_lucene_query, ask_page, cern_hits);
}

}  // namespace vlk
