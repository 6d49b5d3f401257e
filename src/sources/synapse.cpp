/*
 * Runs up to two POST searches, one per entry of NODE_TYPES in order. search_synapse splits the
 * query into words and asks build_synapse_request for the part of the count still open. It reads
 * each answer with synapse_hits, which maps hits through synapse_to_dataset, and appends the
 * result. The growing record list is the only state carried between the rounds.
 */
#include "sources/synapse.hpp"

#include <array>
#include <string>
#include <vector>

#include "lib/json_read.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"
#include "sources/record_helpers.hpp"

namespace vlk {
namespace {

using nlohmann::json;

// Datasets are what a user looks for; projects only fill up the count.
constexpr std::array<std::string_view, 2> NODE_TYPES = {"dataset", "project"};

// is_object is tested first, so an array, string or null answer counts as lacking the member
// instead of being searched.
bool has_member(const json& answer, std::string_view key) { return answer.is_object() && answer.contains(key); }

}  // namespace

Request build_synapse_request(const Agent& agent, std::string_view node_type, std::span<const std::string_view> words,
                              std::uint64_t size) {
  json terms = json::array();
  for (std::string_view word : words) terms.push_back(word);
  Request request = Request::from_default(agent, std::string(SYNAPSE_API) + "/repo/v1/search");
  request.post = true;
  // The boolean query is a one-element array restricting hits to the node type. Each word becomes
  // its own query term, so an all-blank query sends an empty term array.
  request.body = json{{"booleanQuery", json::array({{{"key", "node_type"}, {"value", node_type}}})},
                      {"queryTerm", std::move(terms)},
                      {"size", size}};
  return request;
}

DatasetsOrError synapse_hits(const json& answer, std::uint64_t limit) {
  // Either member is enough, so an object with "found" but no "hits" passes here, and the hits are
  // then read from whatever json_find gives for "/hits".
  if (!has_member(answer, "hits") && !has_member(answer, "found")) {
    return std::unexpected(FetchError::shape(std::string(SYNAPSE_NO_HITS)));
  }
  return map_items(json_find(answer, "/hits"), limit, synapse_to_dataset);
}

std::optional<Dataset> synapse_to_dataset(const json& hit) {
  const auto id = json_str(hit, "/id");
  const auto name = json_str(hit, "/name");
  if (!id || !name) return std::nullopt;
  Dataset record = Dataset::new_(*name, std::string(SYNAPSE_SITE) + "/Synapse:" + *id);
  record = with_markdown_description(std::move(record), json_markdown(hit, "/description"));
  // When json_u64 gives nothing for modified_on, updated stays as new_ left it.
  if (const auto modified = json_u64(hit, "/modified_on")) record.updated = unix_day(*modified);
  return Dataset::finish(std::move(record));
}

DatasetsOrError search_synapse(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const std::vector<std::string_view> words = split_white_space(query);
  std::vector<Dataset> records;
  for (std::string_view node_type : NODE_TYPES) {
    // With per_source 0 the loop ends before any request is sent. For example, per_source 10 with
    // 7 datasets found leaves wanted 3 for the project round.
    if (per_source <= records.size()) break;
    const std::uint64_t wanted = per_source - records.size();
    if (ctx.stop.load()) return std::unexpected(FetchError::stopped());
    const auto answer = get_json(build_synapse_request(ctx.agent, node_type, words, wanted));
    if (!answer) return std::unexpected(answer.error());
    auto found = synapse_hits(*answer, wanted);
    if (!found) return std::unexpected(std::move(found.error()));
    for (Dataset& record : *found) records.push_back(std::move(record));
  }
  return records;
}

}  // namespace vlk
