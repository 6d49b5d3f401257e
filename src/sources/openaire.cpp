/*
 * Searches the OpenAIRE Graph for dataset products and turns each into a Dataset with a DOI, a
 * landing page and aliases. search_openaire asks for one page through collect_pages_simplifying,
 * which may resend the query in the form that openaire_simplified_query gives. Each result goes
 * through openaire_to_dataset. It gathers DOIs with openaire_doi, takes the landing page from the
 * first DOI when there is one, and fills the aliases from the other DOIs and instance URLs through
 * alias_list.
 */
#include "sources/openaire.hpp"

#include <algorithm>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// The landing address: DOI link, first instance URL or explore-site page.
std::optional<std::string> openaire_landing_page(const nlohmann::json& product, const std::optional<std::string>& doi) {
  // Any DOI outranks the instance URLs; doi here is the first normalized DOI.
  if (doi) return doi_link(*doi);
  if (auto url = json_str(product, "/instances/0/urls/0")) return url;
  // An id "x" gives OPENAIRE_EXPLORE + "/search/result?id=x".
  if (auto id = json_str(product, "/id")) return std::string(OPENAIRE_EXPLORE) + "/search/result?id=" + *id;
  return std::nullopt;
}

// Further DOIs first, then instance URLs that are not DOI links; never the
// landing address, never twice, at most OPENAIRE_MAX_ALIASES.
std::vector<std::string> alias_list(const nlohmann::json& product, const std::vector<std::string>& dois,
                                    std::string_view landing) {
  std::vector<std::string> aliases;
  // Every candidate passes the same three checks: the cap, equality with landing and a prior copy.
  // So a landing page taken from an instance URL is never repeated as an alias.
  const auto offer = [&](std::string candidate) {
    if (aliases.size() >= OPENAIRE_MAX_ALIASES || candidate == landing) return;
    if (std::find(aliases.begin(), aliases.end(), candidate) != aliases.end()) return;
    aliases.push_back(std::move(candidate));
  };
  // The loop starts at 1 because dois[0] is the record's own DOI; with three DOIs, dois[1] and
  // dois[2] become the first two aliases.
  for (std::size_t i = 1; i < dois.size(); ++i) offer(dois[i]);
  const nlohmann::json* instances = json_find(product, "/instances");
  // Without an instances array only the extra DOIs become aliases.
  if (instances == nullptr || !instances->is_array()) return aliases;
  for (const auto& instance : *instances) {
    // The cap is checked here only to skip the remaining instances; offer still enforces it inside
    // the inner loop.
    if (aliases.size() >= OPENAIRE_MAX_ALIASES) break;
    const nlohmann::json* urls = json_find(instance, "/urls");
    if (urls == nullptr || !urls->is_array()) continue;
    for (const auto& url : *urls) {
      if (!url.is_string()) continue;
      auto text = json_str(url, "");
      // URLs that are DOI links are skipped; DOIs enter only from pids, in normalized form.
      if (text && !holds_doi_link(*text)) offer(std::move(*text));
    }
  }
  return aliases;
}

}  // namespace

Request build_openaire_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return Request::from_default(agent, std::string(OPENAIRE_API) + "/graph/v3/research-products")
      .query("search", query)
      .query("type", "dataset")
      .query_u64("pageSize", page_size_within(per_source, OPENAIRE_MAX_PAGE_SIZE));
}

std::string openaire_simplified_query(std::string_view query) {
  // Double quotes and round brackets become blanks rather than being removed, so the words on
  // either side of them stay apart before simplified_query runs.
  return simplified_query(blank_chars(query, "\"()"));
}

std::vector<std::string> openaire_doi(const nlohmann::json& pids) {
  std::vector<std::string> dois;
  if (!pids.is_array()) return dois;
  for (const auto& pid : pids) {
    if (!json_text_is(pid, "/scheme", "doi")) continue;
    const auto value = json_str(pid, "/value");
    if (!value) continue;
    // Values that normalize_doi rejects are skipped, and the order of the accepted DOIs is kept.
    if (auto doi = normalize_doi(*value)) dois.push_back(std::move(*doi));
  }
  return dois;
}

std::optional<Dataset> openaire_to_dataset(const nlohmann::json& product) {
  const nlohmann::json* pids = json_find(product, "/pids");
  // A product without pids has no DOIs, so the landing page falls to the instance URL or the id.
  const std::vector<std::string> dois = pids != nullptr ? openaire_doi(*pids) : std::vector<std::string>{};
  const std::optional<std::string> doi = dois.empty() ? std::nullopt : std::optional<std::string>(dois.front());
  const auto landing = openaire_landing_page(product, doi);
  if (!landing) return std::nullopt;
  const auto title = json_str(product, "/mainTitle");
  if (!title) return std::nullopt;

  // Only the first description is used.
  Dataset dataset = Dataset::new_(*title, *landing).with_description(json_str(product, "/descriptions/0"));
  dataset.publisher = json_str(product, "/publisher");
  dataset.doi = doi;
  dataset.license = json_str(product, "/instances/0/license");
  dataset.updated = normalize_date(json_str(product, "/publicationDate"));
  dataset.popularity = json_u64(product, "/indicators/usageCounts/downloads");
  dataset.aliases = alias_list(product, dois, *landing);
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_openaire(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  // One page only: there is no further page to make up for skipped products.
  const PagePlan plan{.wanted = per_source, .last_page = 1, .stop_before_first = false};
  // The page number is ignored because only one page is asked for; text is either the original or
  // the simplified query.
  const auto ask_page = [&](std::string_view text, std::uint64_t) {
    return get_json(build_openaire_request(ctx.agent, text, per_source));
  };
  const auto read_results = [](const nlohmann::json& answer, std::uint64_t limit) {
    // The limit comes from collect_pages_simplifying, not from per_source directly.
    return map_list_at(answer, "/results", "no results array", limit, openaire_to_dataset);
  };
  return collect_pages_simplifying(ctx.stop, plan, query, openaire_simplified_query, ask_page, read_results);
}

}  // namespace vlk
