/*
 * Maps CKAN package_search answers into records for any portal that a CkanPortal describes.
 * ckan_search sends the request, and read_ckan_answer requires "success": true. Then
 * ckan_package_to_dataset turns each of at most per_source packages into a Dataset. Most fields
 * take their value from the first of several places that gives one, chained with
 * optional::or_else. Several of those places are entries of the free-form extras list of key/value
 * pairs. The portal supplies the API base, the prefix of dataset pages and whether organization
 * titles carry two languages.
 */
#include "sources/families/ckan.hpp"

#include <string>

#include "lib/map_items.hpp"
#include "lib/json_read.hpp"
#include "lib/markdown.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "net/send.hpp"

namespace vlk {

namespace {

using nlohmann::json;

// Longer "licenses" are whole terms-of-use texts pasted into the field.
constexpr std::size_t LICENSE_MAX_CHARS = 100;

// An "identifier" extra is taken as a DOI only when it looks like one.
constexpr std::string_view DOI_RESOLVER_PATH = "doi.org/";

// The value of the first extras element whose "key" is exactly `key` and whose
// value reads as text; elements that do not qualify are passed over.
std::optional<std::string> extras_entry(const json& package, std::string_view key) {
  // Extras that are missing or not an array count as no entry. Keys must match exactly, so "doi"
  // does not match "DOI".
  const json* extras = json_find(package, "/extras");
  if (extras == nullptr || !extras->is_array()) return std::nullopt;
  for (const json& element : extras->get_ref<const json::array_t&>()) {
    if (!element.is_object()) continue;
    const json* name = json_find(element, "/key");
    if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>() != key) continue;
    // An element with the right key but a value that does not read as text is passed over, and a
    // later element with the same key can still answer.
    if (auto value = json_str(element, "/value")) return value;
  }
  return std::nullopt;
}

std::optional<std::string> identifier_doi_text(const json& package) {
  auto identifier = extras_entry(package, "identifier");
  if (!identifier) return std::nullopt;
  if (identifier->starts_with("10.") || identifier->find(DOI_RESOLVER_PATH) != std::string::npos) return identifier;
  return std::nullopt;
}

std::optional<std::string> package_doi(const json& package) {
  // The order is a "DOI" extra, then the digital_object_identifier field, then a DOI-like
  // "identifier" extra. Only the first text found goes to normalize_doi; the later sources are not
  // tried when it gives nothing.
  auto text = extras_entry(package, "DOI")
                  .or_else([&] { return json_str(package, "/digital_object_identifier"); })
                  .or_else([&] { return identifier_doi_text(package); });
  if (!text) return std::nullopt;
  return normalize_doi(*text);
}

std::optional<std::string> organization_title(const json& package, const CkanPortal& portal) {
  auto title = json_str(package, "/organization/title");
  if (!title || !portal.bilingual_org_titles) return title;
  // Bilingual portals write "English | French"; keep the first language.
  const std::size_t separator = title->find(" | ");
  if (separator == std::string::npos) return title;
  // "Health | Santé" gives "Health", while a title that begins with " | " gives nothing rather
  // than the whole title.
  std::string first(trim_white_space(std::string_view(*title).substr(0, separator)));
  if (first.empty()) return std::nullopt;
  return first;
}

std::optional<std::string> package_publisher(const json& package, const CkanPortal& portal) {
  // The publisher_name extra comes first, then the organization title, then a "Publisher" extra,
  // then the author field.
  return extras_entry(package, "publisher_name")
      .or_else([&] { return organization_title(package, portal); })
      .or_else([&] { return extras_entry(package, "Publisher"); })
      .or_else([&] { return json_str(package, "/author"); });
}

std::optional<std::string> first_resource_license(const json& package) {
  const json* resources = json_find(package, "/resources");
  if (resources == nullptr || !resources->is_array()) return std::nullopt;
  for (const json& resource : resources->get_ref<const json::array_t&>()) {
    if (auto license = json_str(resource, "/license")) return license;
  }
  return std::nullopt;
}

std::optional<std::string> package_license(const json& package) {
  auto license = json_str(package, "/license_title").or_else([&] { return first_resource_license(package); });
  if (!license) return std::nullopt;
  // Length is measured with count_chars, not in bytes, against the 100 limit.
  if (count_chars(*license) > LICENSE_MAX_CHARS) return std::nullopt;
  // A license_id of "notspecified" drops any licence text found, including one taken from a
  // resource.
  if (json_str(package, "/license_id") == "notspecified") return std::nullopt;
  return license;
}

std::optional<std::string> package_updated(const json& package) {
  // The first date present among these five places is the only one normalised; later places are
  // not consulted.
  return normalize_date(json_str(package, "/last_modified")
                            .or_else([&] { return extras_entry(package, "modified"); })
                            .or_else([&] { return extras_entry(package, "dcat_modified"); })
                            .or_else([&] { return json_str(package, "/remote_last_updated"); })
                            .or_else([&] { return json_str(package, "/metadata_modified"); }));
}

}  // namespace

Request build_ckan_request(const Agent& agent, const CkanPortal& portal, std::string_view query,
                           std::uint64_t per_source) {
  // The fq filter restricts the search to packages of type dataset.
  return Request::from_default(agent, std::string(portal.api_base) + "/package_search")
      .query("q", query)
      .query("fq", "dataset_type:dataset")
      .query_u64("rows", per_source);
}

std::optional<Dataset> ckan_package_to_dataset(const json& package, const CkanPortal& portal) {
  const auto name = json_str(package, "/name");
  if (!name) return std::nullopt;
  // The title falls back to the package name; the page is the portal's dataset_page prefix with
  // the name appended, e.g. prefix + "air-quality".
  const std::string title = json_str(package, "/title").value_or(*name);

  Dataset record = Dataset::new_(title, std::string(portal.dataset_page) + *name);
  const auto notes = json_markdown(package, "/notes");
  std::optional<std::string> notes_text;
  // The notes are converted from Markdown to plain text before they become the description.
  if (notes) notes_text = markdown_to_text(*notes);
  record = std::move(record).with_description(notes_text);
  record.doi = package_doi(package);
  record.publisher = package_publisher(package, portal);
  record.license = package_license(package);
  record.updated = package_updated(package);
  record.popularity = json_u64(package, "/total_res_downloads");
  // Only a url that starts with "http" becomes an alias; an empty value or one without that prefix
  // is ignored.
  if (auto alias = json_str(package, "/url"); alias && alias->starts_with("http")) {
    record.aliases.push_back(std::move(*alias));
  }
  return Dataset::finish(std::move(record));
}

DatasetsOrError read_ckan_answer(const json& answer, const CkanPortal& portal, std::uint64_t per_source) {
  const json* success = answer.is_object() ? json_find(answer, "/success") : nullptr;
  // A non-object answer, a missing or non-boolean success, and a success of false all give the
  // same Shape error.
  if (success == nullptr || !success->is_boolean() || !success->get<bool>()) {
    return std::unexpected(FetchError::shape("CKAN did not report success"));
  }
  return map_items(json_find(answer, "/result/results"), per_source,
                   [&](const json& package) { return ckan_package_to_dataset(package, portal); });
}

DatasetsOrError ckan_search(const Agent& agent, const CkanPortal& portal, std::string_view query,
                            std::uint64_t per_source) {
  auto answer = get_json(build_ckan_request(agent, portal, query, per_source));
  // A failed request or unreadable JSON is passed on unchanged, before success is checked.
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_ckan_answer(*answer, portal, per_source);
}

}  // namespace vlk
