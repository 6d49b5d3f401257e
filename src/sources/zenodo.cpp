/*
 * search_zenodo runs zenodo_fetch_pages, which pages through the records API with collect_pages.
 * Each request comes from build_zenodo_request, and each answer's hit list is mapped with
 * zenodo_to_dataset. Only an error equal to status 500 starts the second pass, and only when
 * escaping changes the query. Any other result of the first pass, success or failure, is returned
 * as it stands.
 */
#include "sources/zenodo.hpp"

#include <limits>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// The sum of the files' sizes, saturating; absent when no file has one.
std::optional<std::uint64_t> total_file_size(const nlohmann::json& record) {
  const nlohmann::json* files = json_find(record, "/files");
  if (files == nullptr || !files->is_array()) return std::nullopt;
  std::optional<std::uint64_t> total;
  for (const auto& file : *files) {
    const auto size = json_u64(file, "/size");
    if (!size) continue;
    // total stays empty until some file has a size, so a record whose files give no sizes has no
    // size rather than 0.
    const std::uint64_t sum = total.value_or(0);
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - sum;
    // The sum saturates instead of wrapping. For example, a sum of max-10 plus a size of 20
    // exceeds the room of 10, so the total sticks at the largest uint64 and stays there.
    total = *size > room ? std::numeric_limits<std::uint64_t>::max() : sum + *size;
  }
  return total;
}

std::optional<std::string> zenodo_landing_page(const nlohmann::json& record) {
  // The API's own HTML link is preferred, and an address built from the id is the fallback; with
  // neither, the record is dropped.
  if (auto link = json_str(record, "/links/self_html")) return link;
  if (auto id = json_str(record, "/id")) return std::string(ZENODO_SITE) + "/records/" + *id;
  return std::nullopt;
}

}  // namespace

Request build_zenodo_request(const Agent& agent, std::string_view query, std::uint64_t page_size,
                             std::uint64_t page_number) {
  return Request::from_default(agent, std::string(ZENODO_API) + "/api/records")
      .query("q", query)
      .query("type", "dataset")
      .query_u64("size", page_size)
      .query_u64("page", page_number);
}

std::optional<Dataset> zenodo_to_dataset(const nlohmann::json& record) {
  // Metadata, a landing page and a title are required, checked in that order; lacking any one, the
  // hit is left out.
  const nlohmann::json* metadata = json_find(record, "/metadata");
  if (metadata == nullptr) return std::nullopt;
  const auto url = zenodo_landing_page(record);
  if (!url) return std::nullopt;
  const auto title = json_str(*metadata, "/title");
  if (!title) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, *url).with_description(json_str(*metadata, "/description"));
  // An absent DOI is passed to normalize_doi as an empty string.
  dataset.doi = normalize_doi(json_str(record, "/doi").value_or(""));
  // Only the first creator's name becomes the publisher.
  dataset.publisher = json_str(*metadata, "/creators/0/name");
  dataset.license = json_str(*metadata, "/license/id");
  dataset.updated = normalize_date(json_str(record, "/updated"));
  dataset.size_bytes = total_file_size(record);
  dataset.popularity = json_u64(record, "/stats/unique_downloads");
  // The concept DOI is kept as an alias as given, without the normalize_doi step that doi goes
  // through.
  if (auto concept_doi = json_str(record, "/conceptdoi")) dataset.aliases.push_back(std::move(*concept_doi));
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError zenodo_fetch_pages(const Agent& agent, const std::atomic<bool>& stop, std::string_view query,
                                   std::uint64_t per_source) {
  // page_size_within keeps the page size within the wanted count and the 25 ceiling; for example,
  // per_source 10 asks pages of 10 and per_source 60 pages of 25. pages_for sets the last page
  // from the count and that size.
  const std::uint64_t page_size = page_size_within(per_source, ZENODO_MAX_PAGE_SIZE);
  const PagePlan plan{
      .wanted = per_source, .last_page = pages_for(per_source, page_size), .stop_before_first = true};
  const auto ask_page = [&](std::uint64_t page) {
    return get_json(build_zenodo_request(agent, query, page_size, page));
  };
  const auto read_page = [](const nlohmann::json& answer, std::uint64_t limit) {
    return map_list_at(answer, "/hits/hits", "no hits.hits", limit, zenodo_to_dataset);
  };
  return collect_pages(stop, plan, ask_page, read_page);
}

DatasetsOrError search_zenodo(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  DatasetsOrError first = zenodo_fetch_pages(ctx.agent, ctx.stop, query, per_source);
  // A success passes straight through, because || stops there. A failure passes through unless it
  // equals status 500.
  if (first || first.error() != FetchError::status(500)) return first;
  const std::string escaped = escape_lucene_syntax(query);
  // Text that escaping leaves unchanged would only repeat the failing search, so the first error
  // is returned.
  if (escaped == query) return first;
  return zenodo_fetch_pages(ctx.agent, ctx.stop, escaped, per_source);
}

}  // namespace vlk
