/*
 * Downloads the indicator list once and maps each element of "/value" through who_to_dataset. Only
 * a failed download is an error.
 */
#include "sources/who.hpp"

#include "lib/json_read.hpp"
#include "net/send.hpp"

namespace vlk {
namespace {

// The test is on the prefix only and keeps case, so a name that merely contains "see" further on
// is kept.
bool points_elsewhere(std::string_view name) { return name.starts_with("Archived, see ") || name.starts_with("See "); }

}  // namespace

Request build_who_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(WHO_API) + "/api/Indicator");
}

std::vector<Dataset> who_indicators(const nlohmann::json& answer) {
  return map_items(json_find(answer, "/value"), ALL_ITEMS, who_to_dataset);
}

std::optional<Dataset> who_to_dataset(const nlohmann::json& indicator) {
  const auto code = json_str(indicator, "/IndicatorCode");
  if (!code) return std::nullopt;
  const auto name = json_str(indicator, "/IndicatorName");
  if (!name || points_elsewhere(*name)) return std::nullopt;

  Dataset record = Dataset::new_(*name, std::string(WHO_API) + "/api/" + *code);
  record.publisher = "World Health Organization";
  return Dataset::finish(std::move(record));
}

DatasetsOrError list_who(const AdapterCtx& ctx) {
  const JsonOrError answer = get_json(build_who_request(ctx.agent));
  if (!answer) return std::unexpected(answer.error());
  return who_indicators(*answer);
}

}  // namespace vlk
