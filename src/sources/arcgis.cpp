/*
 * Searches ArcGIS Hub with a single GET whose limit is the per-source count. Each feature's
 * properties are mapped to a Dataset whose landing page is the feature's Hub dataset page, and
 * search_arcgis joins the request and the read through read_answer, so a failed request comes back
 * unchanged.
 */
#include "sources/arcgis.hpp"

#include "lib/json_read.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/record_helpers.hpp"

namespace vlk {
namespace {

// "none" and "custom" say that no licence can be named.
std::optional<std::string> named_license(const nlohmann::json& properties) {
  auto license = json_str(properties, "/license");
  // Only these two exact strings are dropped; any other licence text is kept as given.
  if (license && (*license == "none" || *license == "custom")) return std::nullopt;
  return license;
}

}  // namespace

Request build_arcgis_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return Request::from_default(agent, std::string(ARCGIS_HUB) + "/api/search/v1/collections/dataset/items")
      .query("q", query)
      .query_u64("limit", per_source);
}

DatasetsOrError arcgis_features(const nlohmann::json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/features", "no features array", limit, arcgis_to_dataset);
}

std::optional<Dataset> arcgis_to_dataset(const nlohmann::json& feature) {
  const nlohmann::json* properties = json_find(feature, "/properties");
  if (properties == nullptr) return std::nullopt;
  const auto id = json_str(*properties, "/id");
  const auto title = json_str(*properties, "/title");
  // A feature needs both an id and a title: the id builds the landing address, and without either
  // one the feature is skipped rather than failing the search.
  if (!id || !title) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, std::string(ARCGIS_HUB) + "/datasets/" + *id)
                        .with_description(first_json_str(*properties, {"/description", "/snippet"}));
  dataset.publisher = first_json_str(*properties, {"/source", "/owner"});
  dataset.license = named_license(*properties);
  // updated is set only when "modified" reads as an unsigned integer; unix_day turns that time
  // into the stored day.
  if (const auto modified = json_u64(*properties, "/modified")) dataset.updated = unix_day(*modified);
  dataset.size_bytes = json_u64(*properties, "/size");
  dataset.popularity = json_u64(*properties, "/numViews");
  // finish may still reject the record; map_items then skips this feature, and skipped features do
  // not count toward the limit.
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_arcgis(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto read = [&](const nlohmann::json& answer) { return arcgis_features(answer, per_source); };
  return read_answer(get_json(build_arcgis_request(ctx.agent, query, per_source)), read);
}

}  // namespace vlk
