/*
 * Turns the collection list of a STAC API into Dataset records. fetch_stac_catalog requests the
 * collections address with limit=1000 and passes each member of the page's "collections" array to
 * stac_collection_to_dataset. It then follows next_page_address until no next link remains or
 * STAC_MAX_PAGES pages have been read. A landing address is built from the catalog's
 * landing_prefix when one is set, else from collections_url. clear_shared_dois runs only after
 * every page is in, because two collections with the same DOI can sit on different pages.
 */
#include "sources/catalogs/stac.hpp"

#include <string>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "lib/json_read.hpp"
#include "lib/markdown.hpp"
#include "lib/text.hpp"
#include "net/request.hpp"
#include "net/send.hpp"

namespace vlk {
namespace {

using nlohmann::json;

// Licence values that name no licence a reader could look up.
bool is_placeholder_license(std::string_view license) {
  // Compared exactly, so "Proprietary" or "other-open" are kept as licences.
  return license == "proprietary" || license == "various" || license == "other";
}

// With a prefix the id is appended as is, so prefix "P/" and id "s2" give "P/s2"; without one, a
// "/" joins the collections address and the id.
std::string landing_address(const StacCatalog& catalog, std::string_view id) {
  if (catalog.landing_prefix) return fmt::format("{}{}", *catalog.landing_prefix, id);
  return fmt::format("{}/{}", catalog.collections_url, id);
}

// The href of the first link whose rel is exactly "next" and whose href is
// not blank.
std::optional<std::string> next_page_address(const json& page) {
  // A page with no links array ends paging. Non-object links are passed over, and so is a "next"
  // link whose href is blank or missing, so a later "next" link can still be used.
  const json* links = json_find(page, "/links");
  if (links == nullptr || !links->is_array()) return std::nullopt;
  for (const json& link : *links) {
    if (!link.is_object()) continue;
    const auto rel = link.find("rel");
    if (rel == link.end() || !rel->is_string() || rel->get_ref<const std::string&>() != "next") continue;
    if (auto href = json_str(link, "/href")) return href;
  }
  return std::nullopt;
}

}  // namespace

// The title falls back to the id. The description is converted from Markdown to plain text and cut
// to DESCRIPTION_MAX_CHARS. Placeholder licences are left unset rather than stored, and
// Dataset::finish can still refuse the record.
std::optional<Dataset> stac_collection_to_dataset(const json& collection, const StacCatalog& catalog) {
  const auto id = json_str(collection, "/id");
  if (!id) return std::nullopt;
  const auto title = json_str(collection, "/title");
  Dataset record = Dataset::new_(title ? *title : *id, landing_address(catalog, *id));
  if (const auto description = json_markdown(collection, "/description")) {
    record.description = truncate_text(markdown_to_text(*description), DESCRIPTION_MAX_CHARS);
  }
  if (const auto doi = json_str(collection, "/sci:doi")) record.doi = normalize_doi(*doi);
  record.publisher = std::string(catalog.publisher);
  if (auto license = json_str(collection, "/license"); license && !is_placeholder_license(*license)) {
    record.license = std::move(license);
  }
  record.updated = normalize_date(json_str(collection, "/updated"));
  return Dataset::finish(std::move(record));
}

// The first pass notes every DOI seen more than once. For DOIs A, B, A it finds repeated = {A}, so
// records 0 and 2 lose their DOI and B is kept.
void clear_shared_dois(std::vector<Dataset>& records) {
  std::unordered_set<std::string_view> seen;
  std::unordered_set<std::string_view> repeated;
  for (const Dataset& record : records) {
    if (record.doi && !seen.insert(*record.doi).second) repeated.insert(*record.doi);
  }
  // With no repeats, no marking vector is built and nothing is changed.
  if (repeated.empty()) return;
  // Decide for every record before clearing any: the sets view their DOIs.
  std::vector<bool> shared(records.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) shared[i] = records[i].doi && repeated.contains(*records[i].doi);
  for (std::size_t i = 0; i < records.size(); ++i)
    if (shared[i]) records[i].doi.reset();
}

DatasetsOrError fetch_stac_catalog(const StacCatalog& catalog, const AdapterCtx& ctx) {
  std::vector<Dataset> collected;
  std::optional<std::string> address = fmt::format("{}?limit=1000", catalog.collections_url);
  // The page counter bounds the number of requests even when a server keeps returning next links,
  // including a link back to an earlier page.
  for (std::size_t pages = 0; address && pages < STAC_MAX_PAGES; ++pages) {
    // Tested before each request; stopping discards the records gathered from earlier pages.
    if (ctx.stop.load(std::memory_order_relaxed)) return std::unexpected(FetchError::stopped());
    auto page = get_json(Request::from_catalog(ctx.agent, std::move(*address)));
    if (!page) return std::unexpected(std::move(page.error()));
    // A page that is not an object, or that has no collections member, is a Shape error even after
    // earlier pages succeeded, and their records are dropped.
    const auto collections = page->is_object() ? page->find("collections") : page->end();
    if (collections == page->end()) return std::unexpected(FetchError::shape("no collections array"));
    // A member of another type holds no collections but ends nothing.
    if (collections->is_array()) {
      for (const json& collection : *collections) {
        if (auto record = stac_collection_to_dataset(collection, catalog)) collected.push_back(std::move(*record));
      }
    }
    address = next_page_address(*page);
  }
  clear_shared_dois(collected);
  return collected;
}

}  // namespace vlk
