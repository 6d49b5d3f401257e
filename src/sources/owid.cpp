/*
 * Sends one GET request to the site's search API and turns the hits of its "results" list into
 * Datasets. search_owid returns a failed fetch unchanged. Otherwise owid_hits maps up to
 * per_source hits through owid_to_dataset, which keeps only data views that have an address and a
 * title, and sets a fixed publisher.
 */
#include "sources/owid.hpp"

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// Articles, topic pages and the like are not datasets.
bool is_data_view(const nlohmann::json& hit) {
  // The type must match one of three exact texts; any other type, or a missing one, rejects the
  // hit.
  return json_text_is(hit, "/type", "chart") || json_text_is(hit, "/type", "explorerView") ||
         json_text_is(hit, "/type", "multiDimView");
}

std::optional<std::string> view_address(const nlohmann::json& hit) {
  // An explicit url wins. Only a hit without one falls back to a grapher path built from its slug:
  // slug "life-expectancy" gives OWID_SITE followed by "/grapher/life-expectancy".
  if (auto url = json_str(hit, "/url")) return url;
  if (const auto slug = json_str(hit, "/slug")) return std::string(OWID_SITE) + "/grapher/" + *slug;
  return std::nullopt;
}

std::string titled_with_variant(std::string title, const std::optional<std::string>& variant) {
  // A missing variant, or one equal to the title, leaves the title alone, so "X" with variant "X"
  // stays "X", while "GDP" with variant "per capita" becomes "GDP (per capita)".
  if (!variant || *variant == title) return title;
  return fmt::format("{} ({})", title, *variant);
}

}  // namespace

Request build_owid_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return Request::from_default(agent, std::string(OWID_SITE) + "/api/search")
      .query("q", query)
      .query_u64("hitsPerPage", page_size_within(per_source, OWID_MAX_PAGE_SIZE));
}

DatasetsOrError owid_hits(const nlohmann::json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/results", "no results array", limit, owid_to_dataset);
}

std::optional<Dataset> owid_to_dataset(const nlohmann::json& hit) {
  // Non-object hits are rejected before any field is read.
  if (!hit.is_object() || !is_data_view(hit)) return std::nullopt;
  const auto url = view_address(hit);
  if (!url) return std::nullopt;
  auto title = json_str(hit, "/title");
  if (!title) return std::nullopt;

  Dataset dataset = Dataset::new_(titled_with_variant(std::move(*title), json_str(hit, "/variantName")), *url)
                        .with_description(json_str(hit, "/subtitle"));
  dataset.publisher = "Our World in Data";
  dataset.updated = normalize_date(json_str(hit, "/updatedAt"));
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_owid(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const JsonOrError answer = get_json(build_owid_request(ctx.agent, query, per_source));
  if (!answer) return std::unexpected(answer.error());
  return owid_hits(*answer, per_source);
}

}  // namespace vlk
