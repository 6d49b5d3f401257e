/*
 * Maps the Census Bureau's data.json catalog, fetched in one request, to Dataset records.
 * census_datasets walks the "/dataset" array. census_to_dataset needs the first distribution's
 * accessURL and a title; it derives the landing page from that address and adds the vintage year
 * to the title when the title lacks it.
 */
#include "sources/census.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"

namespace vlk {
namespace {

// The same survey comes in one dataset per year, often under one title.
std::string title_with_vintage(std::string title, std::optional<std::uint64_t> vintage) {
  // Title "Survey" with vintage 2019 becomes "Survey (2019)", while "2019 Survey" is left
  // unchanged. The year is matched as text anywhere in the title.
  if (!vintage) return title;
  const std::string year = fmt::format("{}", *vintage);
  if (title.find(year) != std::string::npos) return title;
  return fmt::format("{} ({})", title, year);
}

}  // namespace

Request build_census_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(CENSUS_API) + "/data.json");
}

DatasetsOrError census_datasets(const nlohmann::json& answer) {
  const nlohmann::json* datasets = json_find(answer, "/dataset");
  // An empty array is an error too, unlike a non-empty array whose entries all fail to map.
  if (datasets == nullptr || !datasets->is_array() || datasets->empty()) {
    return std::unexpected(FetchError::shape(std::string(CENSUS_NO_LIST)));
  }
  return map_items(datasets, ALL_ITEMS, census_to_dataset);
}

std::string census_landing_page(std::string_view access_url) {
  constexpr std::string_view PLAIN = "http://";
  std::string page;
  page.reserve(access_url.size() + 8);
  for (std::size_t at = access_url.find(PLAIN); at != std::string_view::npos; at = access_url.find(PLAIN)) {
    page.append(access_url.substr(0, at)).append("https://");
    access_url.remove_prefix(at + PLAIN.size());
  }
  page.append(access_url).append(".html");
  return page;
}

// Entries without an access address or a title are dropped. The licence is stored as given, with
// no placeholder filtering.
std::optional<Dataset> census_to_dataset(const nlohmann::json& dataset) {
  const auto access_url = json_str(dataset, "/distribution/0/accessURL");
  if (!access_url) return std::nullopt;
  auto title = json_str(dataset, "/title");
  if (!title) return std::nullopt;

  Dataset record = Dataset::new_(title_with_vintage(std::move(*title), json_u64(dataset, "/c_vintage")),
                                 census_landing_page(*access_url))
                       .with_description(json_str(dataset, "/description"));
  record.publisher = "U.S. Census Bureau";
  record.license = json_str(dataset, "/license");
  record.updated = normalize_date(json_str(dataset, "/modified"));
  return Dataset::finish(std::move(record));
}

DatasetsOrError list_census(const AdapterCtx& ctx) {
  const JsonOrError answer = get_json(build_census_request(ctx.agent));
  if (!answer) return std::unexpected(answer.error());
  return census_datasets(*answer);
}

}  // namespace vlk
