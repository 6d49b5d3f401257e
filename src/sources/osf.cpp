/*
 * Builds one GET request to the SHARE index-card search, filtered to OSF project and registration
 * types, with a page size bounded by the per-source count, and maps the answer's "data" array into
 * Datasets. search_osf sends the request through get_json and passes the result to read_answer,
 * with osf_cards as the reader. osf_cards keeps at most `limit` cards through map_array_at. Each
 * card goes through osf_to_dataset, which drops any card that lacks a title or an "@id".
 */
#include "sources/osf.hpp"

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// The DOI of the first identifier that is a DOI link; later identifiers are
// not read, even when that first link holds no valid DOI.
std::optional<std::string> first_linked_doi(const nlohmann::json& card) {
  const nlohmann::json* identifiers = json_find(card, "/identifier");
  // A card with no identifiers, or with a non-array value there, gets no DOI but is still mapped.
  if (identifiers == nullptr || !identifiers->is_array()) return std::nullopt;
  for (const auto& identifier : *identifiers) {
    const auto text = json_str(identifier, "/@value");
    if (text && holds_doi_link(*text)) return doi_of_link(*text);
  }
  return std::nullopt;
}

}  // namespace

std::string osf_resource_types() {
  const std::string vocabulary = std::string(OSF_SITE) + "/vocab/2022/";
  return vocabulary + "Project," + vocabulary + "Registration";
}

Request build_osf_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return Request::from_default(agent, std::string(OSF_SHARE_API) + "/trove/index-card-search")
      .query("cardSearchText", query)
      .query("cardSearchFilter[resourceType]", osf_resource_types())
      .query_u64("page[size]", page_size_within(per_source, OSF_MAX_PAGE_SIZE))
      .query("acceptMediatype", "application/json");
}

DatasetsOrError osf_cards(const nlohmann::json& answer, std::uint64_t limit) {
  return map_array_at(answer, "/data", "no data array", limit, osf_to_dataset);
}

std::optional<Dataset> osf_to_dataset(const nlohmann::json& card) {
  const auto title = json_str(card, "/title/0/@value");
  const auto url = json_str(card, "/@id");
  if (!title || !url) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, *url).with_description(json_str(card, "/description/0/@value"));
  // The DOI is taken from identifiers only, so a card without a DOI link keeps the field empty.
  dataset.doi = first_linked_doi(card);
  dataset.publisher = json_str(card, "/publisher/0/name/0/@value");
  dataset.license = json_str(card, "/rights/0/name/0/@value");
  dataset.updated = normalize_date(json_str(card, "/dateModified/0/@value"));
  dataset.size_bytes = json_u64(card, "/storageByteCount/0/@value");
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_osf(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  // The same per_source bounds both the page size requested and the records kept. With 0, the
  // request still asks for one card while the limit passed on is 0.
  const auto read = [&](const nlohmann::json& answer) { return osf_cards(answer, per_source); };
  return read_answer(get_json(build_osf_request(ctx.agent, query, per_source)), read);
}

}  // namespace vlk
