/*
 * Searches the European data portal's hub with one GET and maps at most per_source hits of
 * result.results into records. Multilingual fields go through europa_text, which takes English or
 * else the first language, then sanitises and trims. A hit needs an id and a title to become a
 * record. The DOI is looked for in landing pages, then pages, then plain identifiers. The
 * publisher falls back to the catalog's title.
 */
#include "sources/europa.hpp"

#include <algorithm>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/record_helpers.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// A text that is only whitespace after sanitising gives nothing, so callers can treat nothing as
// "absent".
std::optional<std::string> trimmed_text(const std::string& text) {
  std::string clean = sanitize_text(text);
  const std::string_view trimmed = trim_white_space(clean);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The text chosen from a language map: "en" when it is a text, else the
// first text in key order (the parsed object keeps its keys sorted by byte).
const std::string* chosen_language(const nlohmann::json& languages) {
  // An "en" value that is not a string, such as null, does not end the search: {"de": "Daten",
  // "en": null} gives "Daten".
  if (const auto english = languages.find("en"); english != languages.end() && english->is_string()) {
    return &english->get_ref<const std::string&>();
  }
  for (const auto& text : languages) {
    if (text.is_string()) return &text.get_ref<const std::string&>();
  }
  // Reached when no value of the map is a string, e.g. {"en": null}.
  return nullptr;
}

// The DOI of the first identifier text that is a DOI link holding one.
std::optional<std::string> identifier_doi(const nlohmann::json* identifiers) {
  if (identifiers == nullptr || !identifiers->is_array()) return std::nullopt;
  for (const auto& identifier : *identifiers) {
    // The empty pointer reads the element itself, so the identifier element has to be the text.
    const auto text = json_str(identifier, "");
    if (!text) continue;
    if (auto doi = doi_of_link(*text)) return doi;
  }
  return std::nullopt;
}

std::optional<std::string> hit_doi(const nlohmann::json& hit) {
  // The first of landing_page, page and identifier that yields a DOI wins, so a DOI found only
  // among the identifiers is used only when neither resource list has one.
  if (auto doi = europa_resource_doi(json_find(hit, "/landing_page"))) return doi;
  if (auto doi = europa_resource_doi(json_find(hit, "/page"))) return doi;
  return identifier_doi(json_find(hit, "/identifier"));
}

// The first distribution that names its licence, by label, else by id.
std::optional<std::string> first_license(const nlohmann::json* distributions) {
  if (distributions == nullptr || !distributions->is_array()) return std::nullopt;
  for (const auto& distribution : *distributions) {
    // Within one distribution the label beats the id; across distributions the earlier one wins,
    // even when it has only an id.
    if (auto label = europa_text(json_find(distribution, "/license/label"))) return label;
    if (auto id = json_str(distribution, "/license/id")) return id;
  }
  return std::nullopt;
}

}  // namespace

std::string europa_query(std::string_view query) {
  const auto quotes = std::count(query.begin(), query.end(), '"');
  // "\"open data\"" has two quotes and is sent as it is; "\"open data" has one, and its quote is
  // blanked rather than removed.
  if (quotes % 2 == 0) return std::string(query);
  return blank_chars(query, "\"");
}

Request build_europa_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return Request::from_default(agent, std::string(EUROPA_API) + "/api/hub/search/search")
      .query("q", europa_query(query))
      .query("filters", "dataset")
      .query("includes", EUROPA_INCLUDES)
      .query("aggregation", "false")
      .query_u64("limit", page_size_within(per_source, EUROPA_MAX_LIMIT));
}

DatasetsOrError europa_results(const nlohmann::json& answer, std::uint64_t limit) {
  return map_list_at(answer, "/result/results", "no result.results", limit, europa_to_dataset);
}

std::optional<std::string> europa_text(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) return trimmed_text(value->get_ref<const std::string&>());
  if (!value->is_object()) return std::nullopt;
  const std::string* text = chosen_language(*value);
  if (text == nullptr) return std::nullopt;
  return trimmed_text(*text);
}

std::optional<std::string> europa_resource_doi(const nlohmann::json* objects) {
  if (objects == nullptr || !objects->is_array()) return std::nullopt;
  for (const auto& object : *objects) {
    const auto resource = json_str(object, "/resource");
    if (!resource) continue;
    if (auto doi = doi_of_link(*resource)) return doi;
  }
  return std::nullopt;
}

std::optional<Dataset> europa_to_dataset(const nlohmann::json& hit) {
  const auto id = json_str(hit, "/id");
  if (!id) return std::nullopt;
  const auto title = europa_text(json_find(hit, "/title"));
  if (!title) return std::nullopt;

  Dataset dataset = Dataset::new_(*title, std::string(EUROPA_SITE) + "/data/datasets/" + *id)
                        .with_description(europa_text(json_find(hit, "/description")));
  dataset.doi = hit_doi(hit);
  dataset.publisher = europa_text(json_find(hit, "/publisher/name"));
  // The catalog title is used only when the publisher name gives nothing through europa_text,
  // which includes a name that is only whitespace.
  if (!dataset.publisher) dataset.publisher = europa_text(json_find(hit, "/catalog/title"));
  dataset.license = first_license(json_find(hit, "/distributions"));
  // modified is preferred over issued, and the first of them that is found is the one normalised.
  dataset.updated = normalize_date(first_json_str(hit, {"/modified", "/issued"}));
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError search_europa(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto read = [&](const nlohmann::json& answer) { return europa_results(answer, per_source); };
  return read_answer(get_json(build_europa_request(ctx.agent, query, per_source)), read);
}

}  // namespace vlk
