/*
 * Reads the overview page by text cuts rather than an HTML parser. tfds_listing finds the listing
 * marker and splits what follows at each heading marker. read_section then takes the heading text
 * and the dataset links up to the end of that list. NameTable gathers names across all sections,
 * so a dataset listed under several headings yields one record. Each name then becomes a record,
 * in first-seen order, through tfds_to_dataset.
 */
#include "sources/tfds.hpp"

#include <unordered_map>

#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/page_cuts.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// The markers are matched as raw text, so the page's quoting and spacing must match them byte for
// byte.
constexpr std::string_view LISTING_MARKER = "\"all_datasets\"";
constexpr std::string_view HEADING_MARKER = "data-text=\"";
constexpr std::string_view LIST_END = "</ul>";
constexpr std::string_view ITEM_MARKER = "href=\"/datasets/catalog/";
// Listed under this heading says nothing about a dataset.
constexpr std::string_view NO_CATEGORY = "Uncategorized";
// The link to the overview page itself sits among the dataset links.
constexpr std::string_view OVERVIEW_NAME = "overview";

// Only lowercase ASCII letters, digits and underscores pass. For example, "mnist" is kept, while
// "MNIST", "a-b" or a link text with a slash such as "mnist/3.0.0" is dropped.
bool is_dataset_name(std::string_view name) {
  if (name.empty() || name == OVERVIEW_NAME) return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// The names in order of first appearance, each with its headings in page
// order (repeats kept).
class NameTable {
 public:
  void add(std::string_view name, std::string_view heading) {
    // try_emplace creates an empty heading list only on a name's first sighting; order_ takes the
    // name then, so later sightings only add headings.
    auto [entry, is_new] = headings_.try_emplace(std::string(name));
    if (is_new) order_.push_back(entry->first);
    // The name is recorded even when its only heading is NO_CATEGORY, so it still gets a record,
    // just with an empty heading list.
    if (heading != NO_CATEGORY) entry->second.emplace_back(heading);
  }
  const std::vector<std::string>& order() const { return order_; }
  // at throws for an unknown name; tfds_listing only asks for names taken from order(), and each
  // of those has an entry.
  const std::vector<std::string>& headings(const std::string& name) const { return headings_.at(name); }

 private:
  std::unordered_map<std::string, std::vector<std::string>> headings_;
  std::vector<std::string> order_;
};

void read_section(std::string_view section, NameTable& names) {
  // The section begins right after data-text=", so the heading is the text up to the next quote; a
  // section with no closing quote adds nothing.
  const auto heading = take_until(section, "\"");
  if (!heading) return;
  // The +1 steps over the closing quote. Without a </ul>, the rest of the section is read as items
  // and may reach into the next heading's text.
  const std::string_view items = take_until_or_all(section.substr(heading->size() + 1), LIST_END);
  for (std::string_view item : cut_at(items, ITEM_MARKER)) {
    // Each piece cut after the link marker starts with the dataset name, which ends at the closing
    // quote of the href.
    const auto name = take_until(item, "\"");
    if (name && is_dataset_name(*name)) names.add(*name, *heading);
  }
}

}  // namespace

Request tfds_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(TFDS_SITE) + "/datasets/catalog/overview");
}

std::optional<Dataset> tfds_to_dataset(std::string_view name, const std::vector<std::string>& headings) {
  const std::string url = std::string(TFDS_SITE) + "/datasets/catalog/" + std::string(name);
  Dataset dataset = Dataset::new_(name, url);
  // The headings are joined with ", " in page order, repeats included. For example, headings Image
  // and Audio give "Image, Audio".
  if (!headings.empty()) dataset = std::move(dataset).with_description(join_words(headings, ", "));
  return Dataset::finish(std::move(dataset));
}

DatasetsOrError tfds_listing(std::string_view page) {
  const auto listing = text_after(page, LISTING_MARKER);
  if (!listing) return std::unexpected(FetchError::shape(std::string(TFDS_NO_LISTING)));
  NameTable names;
  for (std::string_view section : cut_at(*listing, HEADING_MARKER)) read_section(section, names);

  std::vector<Dataset> records;
  for (const std::string& name : names.order()) {
    if (auto record = tfds_to_dataset(name, names.headings(name))) records.push_back(std::move(*record));
  }
  // This check comes after mapping, so a listing whose names finish all refuses fails as Shape
  // too.
  if (records.empty()) return std::unexpected(FetchError::shape(std::string(TFDS_NO_LISTING)));
  return records;
}

DatasetsOrError list_tfds(const AdapterCtx& ctx) {
  auto page = send(tfds_request(ctx.agent));
  if (!page) return std::unexpected(std::move(page.error()));
  return tfds_listing(*page);
}

}  // namespace vlk
