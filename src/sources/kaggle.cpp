/*
 * Searches Kaggle's dataset list page by page. read_kaggle_page fetches one numbered page and maps
 * at most the remaining budget of entries into records. search_kaggle appends those records until
 * the page count from pages_for is reached, a page holds fewer than KAGGLE_PAGE_SIZE entries, or a
 * stop or failure ends the loop. Only page 1 can fail the whole search; a later failure keeps what
 * is already held.
 */
#include "sources/kaggle.hpp"

#include <vector>

#include "lib/json_read.hpp"
#include "lib/map_items.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// What one page gave: its records, or why the page loop ends.
struct KagglePage {
  std::uint64_t entries = 0;  // every entry of the array, kept or not
  std::vector<Dataset> records;
};

std::expected<KagglePage, FetchError> read_kaggle_page(const AdapterCtx& ctx, std::string_view query,
                                                       std::uint64_t page, std::uint64_t budget) {
  JsonOrError answer = get_json(kaggle_request(ctx, query, page));
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->is_array()) return std::unexpected(FetchError::shape(std::string(KAGGLE_NOT_A_LIST)));
  KagglePage read;
  // The raw array length, not the kept count, feeds the short-page test, so entries that
  // kaggle_to_dataset rejects do not end paging early.
  read.entries = answer->size();
  read.records = map_items(&*answer, budget, kaggle_to_dataset);
  return read;
}

}  // namespace

Request kaggle_request(const AdapterCtx& ctx, std::string_view query, std::uint64_t page) {
  Request request = Request::from_default(ctx.agent, std::string(KAGGLE_API) + "/api/v1/datasets/list")
                        .query("search", query)
                        .query_u64("page", page);
  return authorized_when_keyed(std::move(request), ctx, KeySlot::Kaggle);
}

std::optional<Dataset> kaggle_to_dataset(const nlohmann::json& entry) {
  const auto reference = json_str(entry, "/ref");
  if (!reference) return std::nullopt;
  const auto title = json_str(entry, "/title");
  if (!title) return std::nullopt;
  const std::string url = json_str(entry, "/url").value_or(std::string(KAGGLE_SITE) + "/datasets/" + *reference);

  Dataset dataset = Dataset::new_(*title, url).with_description(json_str(entry, "/subtitle"));
  dataset.publisher = json_str(entry, "/ownerName");
  dataset.license = json_str(entry, "/licenseName");
  // Kaggle's placeholder licence name is treated as no licence at all.
  if (dataset.license == "Unknown") dataset.license.reset();
  dataset.updated = normalize_date(json_str(entry, "/lastUpdated"));
  dataset.size_bytes = json_u64(entry, "/totalBytes");
  dataset.popularity = json_u64(entry, "/downloadCount");
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_kaggle(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  std::vector<Dataset> records;
  const std::uint64_t last_page = pages_for(per_source, KAGGLE_PAGE_SIZE);
  for (std::uint64_t page = 1; page <= last_page; ++page) {
    // Once a page has been read, whatever ends the loop keeps its records.
    if (ctx.stop.load()) {
      if (page == 1) return std::unexpected(FetchError::stopped());
      break;
    }
    // The budget shrinks as records arrive: with per_source 45 and 20 records kept from page 1,
    // page 2 may map at most 25.
    auto read = read_kaggle_page(ctx, query, page, per_source - records.size());
    if (!read) {
      if (page == 1) return std::unexpected(std::move(read.error()));
      break;
    }
    for (Dataset& record : read->records) records.push_back(std::move(record));
    if (read->entries < KAGGLE_PAGE_SIZE) break;
  }
  return records;
}

}  // namespace vlk
