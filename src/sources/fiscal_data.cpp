/*
 * Lists every dataset of the Treasury Fiscal Data metadata endpoint in one request.
 * list_fiscal_data fetches the answer with build_fiscal_data_request and get_json.
 * fiscal_data_datasets then demands a top-level array and maps all of its items, with no limit,
 * through fiscal_data_to_dataset. Each record links to its site page built from dataset_path and
 * is dated by newest_api_update.
 */
#include "sources/fiscal_data.hpp"

#include <string>

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"

namespace vlk {
namespace {

// The greatest "last_updated" text of the dataset's APIs, in byte order.
std::optional<std::string> newest_api_update(const nlohmann::json& dataset) {
  const nlohmann::json* apis = json_find(dataset, "/apis");
  if (apis == nullptr || !apis->is_array()) return std::nullopt;
  std::optional<std::string> newest;
  for (const nlohmann::json& api : *apis) {
    auto updated = json_str(api, "/last_updated");
    // Because the test is >=, a tie replaces the earlier text. The byte comparison matches date
    // order only when the texts share one fixed-width layout, such as year-month-day.
    if (updated && (!newest || *updated >= *newest)) newest = std::move(updated);
  }
  return newest;
}

}  // namespace

Request build_fiscal_data_request(const Agent& agent) {
  // from_catalog is used instead of from_default, which gives this listing the catalog timeout.
  return Request::from_catalog(agent, std::string(FISCAL_DATA_API) + "/services/dtg/metadata/");
}

DatasetsOrError fiscal_data_datasets(const nlohmann::json& answer) {
  if (!answer.is_array()) return std::unexpected(FetchError::shape(std::string(FISCAL_DATA_NOT_A_LIST)));
  // The answer itself is the array, so its address is passed along with ALL_ITEMS as the limit.
  return map_items(&answer, ALL_ITEMS, fiscal_data_to_dataset);
}

std::optional<Dataset> fiscal_data_to_dataset(const nlohmann::json& dataset) {
  const auto path = json_str(dataset, "/dataset_path");
  if (!path) return std::nullopt;
  const auto title = json_str(dataset, "/title");
  if (!title) return std::nullopt;
  auto description = json_str(dataset, "/short_description");
  // The long description is read only when the short one is absent.
  if (!description) description = json_str(dataset, "/long_description");

  Dataset record =
      Dataset::new_(*title, fmt::format("{}/datasets/{}/", FISCAL_DATA_SITE, *path)).with_description(description);
  // An absent publisher leaves the field unset; a present one is prefixed with the agency name.
  if (const auto publisher = json_str(dataset, "/publisher")) record.publisher = "U.S. Treasury, " + *publisher;
  record.updated = normalize_date(newest_api_update(dataset));
  return Dataset::finish(std::move(record));
}

DatasetsOrError list_fiscal_data(const AdapterCtx& ctx) {
  const JsonOrError answer = get_json(build_fiscal_data_request(ctx.agent));
  // answer is const, so its error is copied, not moved.
  if (!answer) return std::unexpected(answer.error());
  return fiscal_data_datasets(*answer);
}

}  // namespace vlk
