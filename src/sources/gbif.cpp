/*
 * Turns one GBIF dataset search into records. build_gbif_request makes the single GET, and
 * search_gbif sends it and passes each element of the answer's "/results" array to
 * gbif_to_dataset. gbif_to_dataset calls gbif_license for the licence text. The only caller value
 * that shapes the request is per_source, and no state is kept between calls.
 */
#include "sources/gbif.hpp"

#include <array>
#include <utility>

#include "lib/ascii_case.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// Legal-code path on the Creative Commons site -> licence identifier.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> LEGAL_CODES = {{
    {"/licenses/by/4.0/legalcode", "CC-BY-4.0"},
    {"/publicdomain/zero/1.0/legalcode", "CC0-1.0"},
    {"/licenses/by-nc/4.0/legalcode", "CC-BY-NC-4.0"},
}};

}  // namespace

// per_source becomes the page size through page_size_within, bounded by GBIF_MAX_PAGE_SIZE.
Request build_gbif_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return Request::from_default(agent, std::string(GBIF_API) + "/v1/dataset/search")
      .query("q", query)
      .query_u64("limit", page_size_within(per_source, GBIF_MAX_PAGE_SIZE));
}

std::optional<std::string> gbif_license(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  if (lowered == "unspecified" || lowered == "unsupported") return std::nullopt;
  for (const auto& [path, identifier] : LEGAL_CODES) {
    if (lowered == std::string(CREATIVE_COMMONS_SITE) + std::string(path)) return std::string(identifier);
  }
  return std::string(text);
}

// A dataset without a key or a title gives nothing. The key becomes the last part of the landing
// page: key "abc" gives GBIF_SITE + "/dataset/abc".
std::optional<Dataset> gbif_to_dataset(const nlohmann::json& dataset) {
  const auto key = json_str(dataset, "/key");
  if (!key) return std::nullopt;
  const auto title = json_str(dataset, "/title");
  if (!title) return std::nullopt;

  Dataset record = Dataset::new_(*title, std::string(GBIF_SITE) + "/dataset/" + *key)
                       .with_description(json_str(dataset, "/description"));
  record.doi = normalize_doi(json_str(dataset, "/doi").value_or(""));
  record.publisher = json_str(dataset, "/publishingOrganizationTitle");
  if (const auto license = json_str(dataset, "/license")) record.license = gbif_license(*license);
  record.updated = normalize_date(json_str(dataset, "/modified"));
  return Dataset::finish(std::move(record));
}

// per_source is used twice: once as the page size in the request, and again as the limit on how
// many mapped records are kept.
DatasetsOrError search_gbif(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  return map_answer_at(get_json(build_gbif_request(ctx.agent, query, per_source)), "/results", "no results array",
                       per_source, gbif_to_dataset);
}

}  // namespace vlk
