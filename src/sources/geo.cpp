/*
 * Searches NCBI GEO in two E-utilities calls that must run in order. esearch returns the matching
 * ids, and esummary fetches the summaries for exactly those ids. Every request goes through
 * ncbi_common_params, and every answer goes through eutils_answer, which turns an error embedded
 * in the answer into a failure. The key is blanked out of any error text that repeats it. Records
 * come out in esearch order, and geo_to_dataset maps each one.
 */
#include "sources/geo.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "build_info.hpp"
#include "lib/ascii_case.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// Stands in for the key wherever an answer's error text repeats it.
constexpr std::string_view HIDDEN_KEY = "***";

// Gives nothing when the credentials hold no NCBI slot, which leaves the requests unkeyed.
std::optional<std::string_view> ncbi_key(const Credentials& credentials) {
  const SlotKey* key = credentials.find(KeySlot::Ncbi);
  if (key == nullptr) return std::nullopt;
  return key_text(key->credential);
}

// The failure with every copy of the key blanked out: a service that echoes
// a rejected key back in its error text must not put it into a message or a
// cached failure record.
FetchError without_key(FetchError error, const Credentials& credentials) {
  // Only Shape errors carry service text, so every other kind is returned untouched. An empty key
  // is skipped because an empty pattern would match at every position.
  const auto key = ncbi_key(credentials);
  if (error.kind() != FetchError::Kind::Shape || !key || key->empty()) return error;
  std::string text = error.text();
  bool found = false;
  // The next search starts just past the inserted "***", so a replacement is never searched again.
  // With key "abc", the text "bad abc, abc" becomes "bad ***, ***".
  for (std::size_t at = text.find(*key); at != std::string::npos; at = text.find(*key, at + HIDDEN_KEY.size())) {
    text.replace(at, key->size(), HIDDEN_KEY);
    found = true;
  }
  return found ? FetchError::shape(std::move(text)) : error;
}

// JSON pointer escaping of one member name.
std::string pointer_token(std::string_view name) {
  // Ids become member names under "/result", so "~" and "/" must be escaped. For example, "a/b"
  // becomes "a~1b".
  std::string token;
  for (char c : name) {
    switch (c) {
      case '~': token += "~0"; break;
      case '/': token += "~1"; break;
      default: token.push_back(c);
    }
  }
  return token;
}

// Both E-utilities steps: send, then look inside the answer for an error.
JsonOrError eutils_answer(Request request, const Credentials& credentials) {
  // Transport failures pass through unchanged. Only an answer that parsed is checked for an
  // embedded error.
  JsonOrError answer = get_json(std::move(request));
  if (!answer) return answer;
  if (auto checked = ncbi_check_error(*answer); !checked) {
    return std::unexpected(without_key(std::move(checked.error()), credentials));
  }
  return answer;
}

// The loop walks the ids rather than the "/result" object, so output follows esearch order. Ids
// with no summary, or whose summary does not map, are skipped. The loop stops once per_source
// records are held.
std::vector<Dataset> summaries_in_id_order(const nlohmann::json& answer, const std::vector<std::string>& ids,
                                           std::uint64_t per_source) {
  std::vector<Dataset> records;
  for (const std::string& id : ids) {
    if (records.size() >= per_source) break;
    const nlohmann::json* summary = json_find(answer, "/result/" + pointer_token(id));
    if (summary == nullptr) continue;
    if (auto record = geo_to_dataset(*summary)) records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace

// The key is added, and the request marked credentialed, only when the NCBI slot holds one.
Request ncbi_common_params(Request request, const Credentials& credentials) {
  request.query("retmode", "json").query("tool", CLIENT_NAME).query("email", PROJECT_CONTACT);
  if (const auto key = ncbi_key(credentials)) {
    request.query("api_key", *key);
    request.credentialed = true;
  }
  return request;
}

std::expected<void, FetchError> ncbi_check_error(const nlohmann::json& answer) {
  // "/error" is checked first and "/esearchresult/ERROR" second. An answer with neither counts as
  // success.
  auto text = json_str(answer, "/error");
  if (!text) text = json_str(answer, "/esearchresult/ERROR");
  if (!text) return {};
  // The match ignores case, so "API Rate Limit Exceeded" also counts as a rate limit.
  if (ascii_lower(*text).find("rate limit") != std::string::npos) return std::unexpected(FetchError::rate_limited());
  return std::unexpected(FetchError::shape(sanitize_string(std::move(*text))));
}

Request build_geo_esearch_request(const Agent& agent, const Credentials& credentials, std::string_view query,
                                  std::uint64_t per_source) {
  Request request =
      ncbi_common_params(Request::from_default(agent, std::string(EUTILS_BASE) + "/esearch.fcgi"), credentials);
  // The query is wrapped in parentheses so that its own AND/OR cannot bind with the type filter.
  // For example, "a OR b" becomes "(a OR b) AND (gse[ETYP] OR gds[ETYP])".
  return query_owned(std::move(request.query("db", "gds")), "term",
                     fmt::format("({}) AND (gse[ETYP] OR gds[ETYP])", query))
      .query_u64("retmax", per_source);
}

Request build_geo_esummary_request(const Agent& agent, const Credentials& credentials,
                                   const std::vector<std::string>& ids) {
  Request request =
      ncbi_common_params(Request::from_default(agent, std::string(EUTILS_BASE) + "/esummary.fcgi"), credentials);
  // All ids go into one request as a comma-separated list.
  return query_owned(std::move(request.query("db", "gds")), "id", join_words(ids, ","));
}

std::expected<std::vector<std::string>, FetchError> geo_id_list(const nlohmann::json& answer) {
  const nlohmann::json* list = json_find(answer, "/esearchresult/idlist");
  if (list == nullptr || !list->is_array()) return std::unexpected(FetchError::shape("no esearchresult idlist"));
  std::vector<std::string> ids;
  // Elements that are not strings are dropped silently. An empty array gives an empty list, not a
  // failure.
  for (const auto& element : *list) {
    if (element.is_string()) ids.push_back(element.get<std::string>());
  }
  return ids;
}

std::string geo_landing_page(std::string_view accession) {
  return std::string(GEO_SITE) + "/geo/query/acc.cgi?acc=" + percent_encode(accession);
}

std::optional<Dataset> geo_to_dataset(const nlohmann::json& summary) {
  const auto accession = json_str(summary, "/accession");
  if (!accession) return std::nullopt;
  const auto title = json_str(summary, "/title");
  if (!title) return std::nullopt;

  Dataset record = Dataset::new_(*title, geo_landing_page(*accession)).with_description(json_str(summary, "/summary"));
  record.publisher = std::string(GEO_PUBLISHER);
  if (auto published = json_str(summary, "/pdat")) {
    // GEO writes dates such as "2023/10/31". The slashes become dashes ("2023-10-31") before
    // normalize_date sees the text.
    std::replace(published->begin(), published->end(), '/', '-');
    record.updated = normalize_date(std::move(published));
  }
  // A DataSet (GDS) is curated from a Series; the Series page names the same data.
  if (const auto series = json_str(summary, "/gse")) {
    std::string series_page = geo_landing_page("GSE" + *series);
    // The alias is skipped when it equals the record's own page, as it would for a record whose
    // accession is that same Series.
    if (series_page != record.url) record.aliases.push_back(std::move(series_page));
  }
  return Dataset::finish(std::move(record));
}

DatasetsOrError search_geo(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  JsonOrError found =
      eutils_answer(build_geo_esearch_request(ctx.agent, ctx.credentials, query, per_source), ctx.credentials);
  if (!found) return std::unexpected(std::move(found.error()));
  auto ids = geo_id_list(*found);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // No matches means no esummary call at all.
  if (ids->empty()) return std::vector<Dataset>{};

  JsonOrError summaries =
      eutils_answer(build_geo_esummary_request(ctx.agent, ctx.credentials, *ids), ctx.credentials);
  if (!summaries) return std::unexpected(std::move(summaries.error()));
  // A missing "/result" is a layout failure. A "/result" holding none of the ids is not a failure;
  // it gives an empty list.
  if (json_find(*summaries, "/result") == nullptr) return std::unexpected(FetchError::shape("no esummary result"));
  return summaries_in_id_order(*summaries, *ids, per_source);
}

}  // namespace vlk
