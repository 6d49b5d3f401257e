/*
 * Resolves the query to Data Commons statistical variables. search_datacommons first obtains the
 * required key, so without one no request is made. build_datacommons_request sends the key as a
 * header with the query as nodes. datacommons_candidates maps the first entity's candidates
 * through datacommons_to_dataset. Candidates not typed StatisticalVariable, or lacking a dcid, are
 * dropped.
 */
#include "sources/datacommons.hpp"

#include "lib/json_read.hpp"
#include "net/send.hpp"

namespace vlk {
namespace {

constexpr std::string_view STATISTICAL_VARIABLE = "StatisticalVariable";

// True when any string in typeOf equals StatisticalVariable exactly; a missing or non-array typeOf
// gives false.
bool is_statistical_variable(const nlohmann::json& candidate) {
  const nlohmann::json* types = json_find(candidate, "/typeOf");
  if (types == nullptr || !types->is_array()) return false;
  for (const nlohmann::json& type : *types) {
    if (type.is_string() && type.get_ref<const std::string&>() == STATISTICAL_VARIABLE) return true;
  }
  return false;
}

}  // namespace

Request build_datacommons_request(const Agent& agent, const Credential& key, std::string_view query) {
  return with_key_header(Request::from_default(agent, std::string(DATACOMMONS_API) + "/v2/resolve")
                             .query("nodes", query)
                             .query("resolver", "indicator"),
                         DATACOMMONS_KEY_HEADER, key);
}

DatasetsOrError datacommons_candidates(const nlohmann::json& answer, std::uint64_t limit) {
  // The entities array is checked only for its shape error here; the candidates are then found
  // again by pointer.
  if (auto entities = list_at(answer, "/entities", "no entities array"); !entities) {
    return std::unexpected(std::move(entities.error()));
  }
  // Later entities resolve other words of the query; the first one is the answer.
  return map_items(json_find(answer, "/entities/0/candidates"), limit, datacommons_to_dataset);
}

std::optional<Dataset> datacommons_to_dataset(const nlohmann::json& candidate) {
  if (!is_statistical_variable(candidate)) return std::nullopt;
  const auto dcid = json_str(candidate, "/dcid");
  if (!dcid) return std::nullopt;
  const auto name = json_str(candidate, "/name");
  // Without a name, the dcid also serves as the title; the browser link always uses the dcid.
  Dataset dataset = Dataset::new_(name.value_or(*dcid), std::string(DATACOMMONS_SITE) + "/browser/" + *dcid);
  dataset.publisher = "Data Commons";
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_datacommons(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto key = required_key(ctx, KeySlot::Datacommons);
  // A missing key returns its error here, before any request is built.
  if (!key) return std::unexpected(key.error());
  const JsonOrError answer = get_json(build_datacommons_request(ctx.agent, **key, query));
  if (!answer) return std::unexpected(answer.error());
  return datacommons_candidates(*answer, per_source);
}

}  // namespace vlk
