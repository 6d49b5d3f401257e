/*
 * Searches DataCite page by page for DOIs of the resource type dataset. search_datacite fixes a
 * page size and a PagePlan, and collect_pages_simplifying drives build_datacite_request, get_json
 * and datacite_read_data, using simplify_lucene_query for its simplified form. datacite_to_dataset
 * drops records of the excluded client and download DOIs before it reads the attributes. Each
 * record then takes the landing url or the DOI link, an abstract-first description, the first
 * rights entry and its IsVersionOf DOIs as aliases.
 */
#include "sources/datacite.hpp"

#include "build_info.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// The client that deposits crystal structures: thousands of near-identical
// entries that crowd out real datasets.
constexpr std::string_view EXCLUDED_CLIENT = "ccdc.csd";
// GBIF download DOIs: one per user query against GBIF, not datasets of their own.
constexpr std::string_view DOWNLOAD_DOI_PREFIX = "10.15468/dl.";

// Compares the start of the DOI to the lower-case prefix, folding ASCII upper case down, so
// "10.15468/DL.ABC" matches too. A DOI shorter than the prefix never matches.
bool is_download_doi(std::string_view doi) {
  if (doi.size() < DOWNLOAD_DOI_PREFIX.size()) return false;
  for (std::size_t i = 0; i < DOWNLOAD_DOI_PREFIX.size(); ++i) {
    char c = doi[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != DOWNLOAD_DOI_PREFIX[i]) return false;
  }
  return true;
}

// The abstract when there is one, else the first description.
std::optional<std::string> chosen_description(const nlohmann::json& attributes) {
  const nlohmann::json* descriptions = json_find(attributes, "/descriptions");
  // A missing, non-array or empty list returns nothing, so front() below is only reached on a
  // non-empty array.
  if (descriptions == nullptr || !descriptions->is_array() || descriptions->empty()) return std::nullopt;
  for (const auto& element : *descriptions) {
    if (json_text_is(element, "/descriptionType", "Abstract")) {
      // The first Abstract entry decides even when its description is missing; the fallback to the
      // first entry is not taken then.
      return json_str(element, "/description");
    }
  }
  return json_str(descriptions->front(), "/description");
}

std::optional<std::string> first_rights(const nlohmann::json& attributes) {
  const nlohmann::json* rights = json_find(attributes, "/rightsList");
  if (rights == nullptr || !rights->is_array()) return std::nullopt;
  for (const auto& element : *rights) {
    // Within an entry the identifier comes before the text, and the first entry holding either
    // decides. For example, rights "X" in the first entry and rightsIdentifier "cc-by" in the
    // second give "X".
    if (auto identifier = json_str(element, "/rightsIdentifier")) return identifier;
    if (auto text = json_str(element, "/rights")) return text;
  }
  return std::nullopt;
}

}  // namespace

Request build_datacite_request(const Agent& agent, std::string_view query, std::uint64_t page_size,
                               std::uint64_t page_number) {
  return Request::from_default(agent, std::string(DATACITE_API) + "/dois")
      .query("query", query)
      .query("resource-type-id", "dataset")
      .query("sort", "relevance")
      .query_u64("page[size]", page_size)
      .query_u64("page[number]", page_number)
      .query("affiliation", "false")
      .query("mailto", PROJECT_CONTACT);
}

DatasetsOrError datacite_read_data(const nlohmann::json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/data", "no data array", limit, datacite_to_dataset);
}

std::vector<std::string> datacite_version_of(const nlohmann::json& related_identifiers) {
  std::vector<std::string> dois;
  if (!related_identifiers.is_array()) return dois;
  for (const auto& element : related_identifiers) {
    // Other relations, entries without an identifier, and identifiers normalize_doi rejects are
    // all skipped.
    if (!json_text_is(element, "/relationType", "IsVersionOf")) continue;
    const auto identifier = json_str(element, "/relatedIdentifier");
    if (!identifier) continue;
    if (auto doi = normalize_doi(*identifier)) dois.push_back(std::move(*doi));
  }
  return dois;
}

std::optional<Dataset> datacite_to_dataset(const nlohmann::json& record) {
  // Both filters run on the raw record before the attributes are required.
  if (json_text_is(record, "/relationships/client/data/id", EXCLUDED_CLIENT)) return std::nullopt;
  if (const auto doi = json_str(record, "/attributes/doi"); doi && is_download_doi(*doi)) return std::nullopt;
  const nlohmann::json* attributes = json_find(record, "/attributes");
  if (attributes == nullptr) return std::nullopt;
  const auto doi_text = json_str(*attributes, "/doi");
  // Only the first title is read.
  const auto title = json_str(*attributes, "/titles/0/title");
  if (!doi_text || !title) return std::nullopt;

  const auto landing = json_str(*attributes, "/url");
  Dataset record_out = Dataset::new_(*title, landing ? *landing : doi_link(*doi_text));
  record_out = std::move(record_out).with_description(chosen_description(*attributes));
  record_out.publisher = json_str(*attributes, "/publisher");
  // The publisher is tried first as a plain string and then as an object's name field.
  if (!record_out.publisher) record_out.publisher = json_str(*attributes, "/publisher/name");
  record_out.doi = normalize_doi(*doi_text);
  record_out.license = first_rights(*attributes);
  record_out.updated = normalize_date(json_str(*attributes, "/updated"));
  // A zero download count leaves popularity unset rather than recording zero.
  if (const auto downloads = json_u64(*attributes, "/downloadCount"); downloads && *downloads > 0) {
    record_out.popularity = downloads;
  }
  if (const nlohmann::json* related = json_find(*attributes, "/relatedIdentifiers")) {
    // The aliases are assigned as a whole from the IsVersionOf DOIs.
    record_out.aliases = datacite_version_of(*related);
  }
  return Dataset::finish(std::move(record_out));
}

DatasetsOrError search_datacite(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  // The page size is derived from per_source through doubled_page_size_within, capped at
  // DATACITE_MAX_PAGE_SIZE, and is the same for every page.
  const std::uint64_t page_size = doubled_page_size_within(per_source, DATACITE_MAX_PAGE_SIZE);
  const PagePlan plan{.wanted = per_source, .last_page = DATACITE_MAX_PAGES, .stop_before_first = false};
  // The query text is a parameter, so a simplified form chosen by collect_pages_simplifying is
  // what later pages send.
  const auto ask_page = [&](std::string_view text, std::uint64_t page) {
    return get_json(build_datacite_request(ctx.agent, text, page_size, page));
  };
  return collect_pages_simplifying(ctx.stop, plan, query, simplify_lucene_query, ask_page, datacite_read_data);
}

}  // namespace vlk
