/*
 * Searches Roboflow Universe page by page with a required key and turns each JSON hit into a
 * Dataset. search_roboflow builds each request with roboflow_request and fetches it. It passes the
 * answer to roboflow_hits, which finds the hit array and maps items through roboflow_to_dataset up
 * to the limit. Records are merged across pages, dropping any whose URL was already collected,
 * until enough are gathered or a page adds nothing.
 */
#include "sources/roboflow.hpp"

#include <algorithm>
#include <vector>

#include "lib/json_read.hpp"
#include "lib/map_items.hpp"
#include "net/send.hpp"

namespace vlk {
namespace {

// The text at `first`, else at `second`.
std::optional<std::string> str_or(const nlohmann::json& value, std::string_view first, std::string_view second) {
  // The second pointer is read only when the first gives no text.
  if (auto text = json_str(value, first)) return text;
  return json_str(value, second);
}

const nlohmann::json* hit_list(const nlohmann::json& answer) {
  // Wrapper keys are tried in order. The final empty pointer lets the answer itself be the array.
  // A value that exists but is not an array is skipped rather than rejected.
  for (std::string_view pointer : {"/results", "/data", "/projects", ""}) {
    const nlohmann::json* found = json_find(answer, pointer);
    if (found != nullptr && found->is_array()) return found;
  }
  return nullptr;
}

// A linear scan, so merging all pages is quadratic in the number of records. That is acceptable
// because the record count is capped by per_source.
bool holds_url(const std::vector<Dataset>& records, const std::string& url) {
  return std::any_of(records.begin(), records.end(), [&](const Dataset& record) { return record.url == url; });
}

}  // namespace

Request roboflow_request(const Agent& agent, const Credential& key, std::string_view query, std::uint64_t page) {
  return authorized(Request::from_default(agent, std::string(ROBOFLOW_API) + "/universe/search")
                        .query("q", query)
                        .query_u64("page", page),
                    key);
}

DatasetsOrError roboflow_hits(const nlohmann::json& answer, std::uint64_t limit) {
  const nlohmann::json* hits = hit_list(answer);
  // An answer with no recognisable hit array is a shape error. This ends the whole search rather
  // than just skipping the page.
  if (hits == nullptr) return std::unexpected(FetchError::shape(std::string(ROBOFLOW_NO_LIST)));
  return map_items(hits, limit, roboflow_to_dataset);
}

std::optional<Dataset> roboflow_to_dataset(const nlohmann::json& hit) {
  // A hit needs a title and a URL and is dropped without either. The description falls back to
  // /type when /description is absent.
  const auto title = str_or(hit, "/name", "/title");
  if (!title) return std::nullopt;
  const auto url = str_or(hit, "/url", "/link");
  if (!url) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, *url).with_description(str_or(hit, "/description", "/type"));
  dataset.license = json_str(hit, "/license");
  dataset.popularity = json_u64(hit, "/stars");
  // /downloads is read only when /stars gives nothing.
  if (!dataset.popularity) dataset.popularity = json_u64(hit, "/downloads");
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_roboflow(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto key = required_key(ctx, KeySlot::Roboflow);
  if (!key) return std::unexpected(std::move(key.error()));
  std::vector<Dataset> collected;
  // Pages are counted from 1 up to ROBOFLOW_MAX_PAGES. The stop flag is checked before each
  // request, so a stop request takes effect between pages.
  for (std::uint64_t page = 1; page <= ROBOFLOW_MAX_PAGES; ++page) {
    if (ctx.stop.load()) return std::unexpected(FetchError::stopped());
    JsonOrError answer = get_json(roboflow_request(ctx.agent, **key, query, page));
    if (!answer) return std::unexpected(std::move(answer.error()));
    DatasetsOrError taken = roboflow_hits(*answer, per_source);
    if (!taken) return std::unexpected(std::move(taken.error()));
    std::uint64_t appended = 0;
    for (Dataset& record : *taken) {
      if (holds_url(collected, record.url)) continue;
      collected.push_back(std::move(record));
      ++appended;
    }
    // Stops once enough records are held, or when a page adds nothing new, such as an empty page
    // or one that only repeats earlier URLs.
    if (collected.size() >= per_source || appended == 0) break;
  }
  // Each page is limited separately, so the total can overshoot. Example: with per_source 10, 7
  // kept plus 8 new gives 15, which is cut to 10.
  if (collected.size() > per_source) collected.resize(per_source);
  return collected;
}

}  // namespace vlk
