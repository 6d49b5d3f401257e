/*
 * Searches the Data.gov catalog. build_datagov_request uses the gateway and key header when the
 * Datagov slot holds a key, and the public catalog site otherwise. read_answer hands the answer to
 * datagov_results, and datagov_to_dataset turns each result into a record linked by its slug. The
 * DOI is sought in the DCAT DOI field, then the identifier, then the landing-page link. The
 * unknown-licence address and the placeholder description are dropped.
 */
#include "sources/datagov.hpp"

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/key_request.hpp"
#include "sources/query_helpers.hpp"
#include "sources/record_helpers.hpp"

namespace vlk {
namespace {

// What the catalog writes when a dataset has no description.
constexpr std::string_view NO_DESCRIPTION = "No description found";
// The licence address the catalog gives when none is known.
constexpr std::string_view UNKNOWN_LICENSE_ENDING = "/unknown-license";

std::optional<std::string> result_doi(const nlohmann::json& result) {
  // The explicit DOI field comes first, then the identifier, then a DOI read from the landing
  // link; the first that yields one wins.
  if (auto doi = normalize_doi(json_str(result, "/dcat/DOI").value_or(""))) return doi;
  if (auto doi = normalize_doi(json_str(result, "/dcat/identifier").value_or(""))) return doi;
  if (const auto landing = json_str(result, "/dcat/landingPage")) return doi_of_link(*landing);
  return std::nullopt;
}

std::optional<std::string> known_license(const nlohmann::json& result) {
  auto license = json_str(result, "/dcat/license");
  // For example, a licence address ending in /unknown-license counts as no licence; any other
  // value is kept as it is.
  if (license && license->ends_with(UNKNOWN_LICENSE_ENDING)) return std::nullopt;
  return license;
}

}  // namespace

Request build_datagov_request(const Agent& agent, const Credentials& credentials, std::string_view query,
                              std::uint64_t per_source) {
  const SlotKey* key = credentials.find(KeySlot::Datagov);
  // Only the base and path differ between routes; the query and the count below are the same for
  // both.
  const std::string url = key != nullptr ? std::string(DATAGOV_GATEWAY) + "/technology/datagov/v4/search"
                                         : std::string(DATAGOV_CATALOG) + "/search";
  Request request = Request::from_default(agent, url).query("q", query).query_u64("per_page", per_source);
  // Without a key the request goes out as is, with no key header.
  if (key == nullptr) return request;
  return with_key_header(std::move(request), DATAGOV_KEY_HEADER, key->credential);
}

DatasetsOrError datagov_results(const nlohmann::json& answer, std::uint64_t limit) {
  return map_array_at(answer, "/results", "no results array", limit, datagov_to_dataset);
}

std::optional<Dataset> datagov_to_dataset(const nlohmann::json& result) {
  const auto slug = json_str(result, "/slug");
  const auto title = json_str(result, "/title");
  // The slug builds the catalog link and the title names the record, so both are required.
  if (!slug || !title) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, std::string(DATAGOV_CATALOG) + "/dataset/" + *slug);
  // The placeholder is told with its layout flattened: a line break or tab
  // inside it still makes it the placeholder.
  if (auto description = json_markdown(result, "/description");
      description && sanitize_text(*description) != NO_DESCRIPTION) {
    dataset = with_markdown_description(std::move(dataset), *description);
  }
  dataset.doi = result_doi(result);
  // The DCAT publisher name is preferred over the organization name.
  dataset.publisher = first_json_str(result, {"/dcat/publisher/name", "/organization/name"});
  dataset.license = known_license(result);
  dataset.updated = normalize_date(json_str(result, "/dcat/modified"));
  dataset.popularity = json_u64(result, "/popularity");
  // The catalog page stays the main link; the dataset's own landing page is kept as an alias.
  if (auto landing = json_str(result, "/dcat/landingPage")) dataset.aliases.push_back(std::move(*landing));
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_datagov(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto read = [&](const nlohmann::json& answer) { return datagov_results(answer, per_source); };
  return read_answer(get_json(build_datagov_request(ctx.agent, ctx.credentials, query, per_source)), read);
}

}  // namespace vlk
