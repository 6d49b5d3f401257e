/*
 * Searches DataONE's coordinating node through its Solr query endpoint. dataone_query_words keeps
 * the query's word runs minus boolean words. build_dataone_request joins them with AND and asks
 * only for current metadata records with a fixed field list. map_answer_at then maps response.docs
 * through dataone_to_dataset. The DOI comes from seriesId, else id, but only when
 * dataone_names_doi accepts it; the publisher falls back from origin to contact organisation to
 * member node.
 */
#include "sources/dataone.hpp"

#include "lib/ascii_case.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

constexpr std::string_view NODE_PREFIX = "urn:node:";

// Identifiers that merely contain "10." (plain ids of the form 10.x/y) are
// not taken for DOIs: too many local ids look like that.
std::optional<std::string> declared_doi(const nlohmann::json& document, std::string_view pointer) {
  const auto identifier = json_str(document, pointer);
  if (!identifier || !dataone_names_doi(*identifier)) return std::nullopt;
  return normalize_doi(*identifier);
}

std::optional<std::string> member_node(const nlohmann::json& document) {
  auto source = json_str(document, "/datasource");
  if (!source) return std::nullopt;
  std::string_view name = *source;
  while (name.starts_with(NODE_PREFIX)) name.remove_prefix(NODE_PREFIX.size());
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> publisher(const nlohmann::json& document) {
  // Only the first origin and the first contact organisation are read.
  if (auto origin = json_str(document, "/origin/0")) return origin;
  if (auto organization = json_str(document, "/contactOrganization/0")) return organization;
  return member_node(document);
}

}  // namespace

std::vector<std::string_view> dataone_query_words(std::string_view query) {
  std::vector<std::string_view> words;
  for (std::string_view word : split_word_runs(query)) {
    if (!is_boolean_word(word)) words.push_back(word);
  }
  return words;
}

Request build_dataone_request(const Agent& agent, const std::vector<std::string_view>& words,
                              std::uint64_t per_source) {
  // Every word is required: for example, words soil and carbon give q = soil AND carbon. The fq
  // filter keeps metadata records that have no obsoletedBy, so superseded versions are left out.
  return query_owned(Request::from_default(agent, std::string(DATAONE_NODE) + "/cn/v2/query/solr/"), "q",
                     join_words(words, " AND "))
      .query("fq", "formatType:METADATA AND -obsoletedBy:*")
      .query("fl", "id,seriesId,title,abstract,dateUploaded,datasource,origin,contactOrganization")
      .query_u64("rows", per_source)
      .query("wt", "json");
}

bool dataone_names_doi(std::string_view identifier) {
  // Lower-casing first makes both tests case-blind, so DOI:10.x/y and an upper-case resolver link
  // both count.
  const std::string lowered = ascii_lower(identifier);
  const std::string doi_link_start = std::string(DOI_RESOLVER_HOST_PATH) + "10.";
  // A resolver link counts only when it is followed by 10.; a bare 10.x/y identifier does not.
  return lowered.starts_with("doi:") || lowered.find(doi_link_start) != std::string::npos;
}

std::optional<Dataset> dataone_to_dataset(const nlohmann::json& document) {
  const auto id = json_str(document, "/id");
  if (!id) return std::nullopt;
  const auto title = json_str(document, "/title");
  if (!title) return std::nullopt;

  Dataset record = Dataset::new_(*title, std::string(DATAONE_SITE) + "/view/" + *id)
                       .with_description(json_str(document, "/abstract"));
  record.doi = declared_doi(document, "/seriesId");
  // seriesId is tried before id, so the series DOI wins when both name one.
  if (!record.doi) record.doi = declared_doi(document, "/id");
  record.publisher = publisher(document);
  record.updated = normalize_date(json_str(document, "/dateUploaded"));
  return Dataset::finish(std::move(record));
}

DatasetsOrError search_dataone(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const std::vector<std::string_view> words = dataone_query_words(query);
  // When every word is a boolean word or the query holds none, an empty list is returned and no
  // request is sent.
  if (words.empty()) return std::vector<Dataset>{};
  return map_answer_at(get_json(build_dataone_request(ctx.agent, words, per_source)), "/response/docs",
                       "no response.docs", per_source, dataone_to_dataset);
}

}  // namespace vlk
