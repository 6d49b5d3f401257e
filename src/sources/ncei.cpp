/*
 * Searches the NCEI dataset service and retries once with plain words when the service refuses the
 * query with HTTP 400. search_ncei sends build_ncei_request through get_json. map_answer_at then
 * maps the results array with ncei_to_dataset, which takes a landing page from ncei_landing_page
 * and drops results that have no page or no name.
 */
#include "sources/ncei.hpp"

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

std::optional<std::string> ncei_landing_page(const nlohmann::json& result) {
  if (auto doi_link = json_str(result, "/doiLink")) return doi_link;
  if (auto link = json_str(result, "/links/other/0/url")) return link;
  if (auto file_id = json_str(result, "/fileId")) {
    // A fileId "X" gives NCEI_SITE + "/access/metadata/landing-page/bin/iso?id=X".
    return std::string(NCEI_SITE) + "/access/metadata/landing-page/bin/iso?id=" + *file_id;
  }
  return std::nullopt;
}

}  // namespace

Request build_ncei_request(const Agent& agent, std::string_view text, std::uint64_t limit) {
  return Request::from_default(agent, std::string(NCEI_SITE) + "/access/services/search/v1/datasets")
      .query("text", text)
      .query_u64("limit", limit);
}

std::string ncei_plain_words(std::string_view query) { return join_words(split_ascii_word_runs(query), " "); }

std::optional<Dataset> ncei_to_dataset(const nlohmann::json& result) {
  const auto url = ncei_landing_page(result);
  if (!url) return std::nullopt;
  const auto name = json_str(result, "/name");
  if (!name) return std::nullopt;

  Dataset record = Dataset::new_(*name, *url).with_description(json_str(result, "/description"));
  // The DOI is read only from doiLink, even when the landing page came from another field.
  record.doi = normalize_doi(json_str(result, "/doiLink").value_or(""));
  record.publisher = json_str(result, "/organization/name");
  return Dataset::finish(std::move(record));
}

DatasetsOrError search_ncei(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  // Both attempts ask for per_source results with the same agent; only the text differs.
  const auto ask = [&](std::string_view text) { return get_json(build_ncei_request(ctx.agent, text, per_source)); };
  JsonOrError answer = ask(query);
  // The service refuses some punctuation and non-ASCII text outright; its
  // plain words usually find what was meant.
  if (!answer && answer.error() == FetchError::status(400)) {
    const std::string plain = ncei_plain_words(query);
    // The plain form is sent only when worth_asking_again accepts the pair; otherwise the 400
    // error stays in answer.
    if (worth_asking_again(query, plain)) answer = ask(plain);
  }
  // The answer is passed on whether it holds JSON or an error, so a failed retry's error reaches
  // the caller.
  return map_answer_at(std::move(answer), "/results", "no results array", per_source, ncei_to_dataset);
}

}  // namespace vlk
