/*
 * Lists the Earth Engine catalog from one downloaded page. list_earth_engine sends the catalog
 * request, and earth_engine_listing cuts the page at each card marker. It hands every piece to
 * parse_earth_engine_card together with a set of ids seen so far, and Dataset::finish keeps the
 * records that pass. A card's text begins with the dataset id, ending at a quote; the title,
 * description snippet and caption are looked for in the text after it. The publisher is read from
 * an HTML comment inside the card's figcaption.
 */
#include "sources/earth_engine.hpp"

#include <vector>

#include "lib/lines.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/page_cuts.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

constexpr std::string_view CATALOG_PATH = "/earth-engine/datasets/catalog";
constexpr std::string_view CARD_MARKER = "data-label=\"toc-click-to-dataset-page ";
constexpr std::string_view TITLE_START = "data-text=\"";
constexpr std::string_view DESCRIPTION_START = "ee-dataset-description-snippet\">";
constexpr std::string_view DESCRIPTION_END = "</td>";
constexpr std::string_view CAPTION_START = "<figcaption>";
constexpr std::string_view CAPTION_END = "</figcaption>";
constexpr std::string_view COMMENT_START = "<!--";
constexpr std::string_view COMMENT_END = "-->";
// The caption comment names the dataset and its id on its first two lines;
// the provider follows.
constexpr std::size_t COMMENT_LINES_BEFORE_PROVIDER = 2;

// Where the line that nth_nonblank_line gives lies in `lines`.
std::optional<std::size_t> nth_nonblank_index(std::span<const std::string_view> lines, std::size_t n) {
  // Blank means empty after trimming. With n = 2 and lines "", "Name", "id", "", "Provider", the
  // loop skips "Name" and "id" and returns index 4.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim_white_space(lines[i]).empty()) continue;
    if (n == 0) return i;
    --n;
  }
  return std::nullopt;
}

std::optional<std::string> caption_publisher(std::string_view rest) {
  const auto caption = text_between(rest, CAPTION_START, CAPTION_END);
  if (!caption) return std::nullopt;
  const auto comment = text_between(*caption, COMMENT_START, COMMENT_END);
  if (!comment) return std::nullopt;
  const std::vector<std::string_view> lines = split_lines(*comment);
  // Every non-blank line from the provider line onward is kept, so a provider spread over several
  // lines becomes one text: lines "A" and "B" give "A, B".
  const auto first = nth_nonblank_index(lines, COMMENT_LINES_BEFORE_PROVIDER);
  if (!first) return std::nullopt;
  std::vector<std::string_view> kept;
  for (std::size_t i = *first; i < lines.size(); ++i) {
    const std::string_view line = trim_white_space(lines[i]);
    if (!line.empty()) kept.push_back(line);
  }
  std::string publisher = clean_text(join_words(kept, ", "));
  if (publisher.empty()) return std::nullopt;
  return publisher;
}

}  // namespace

Request earth_engine_request(const Agent& agent) {
  return Request::from_catalog(agent, std::string(EARTH_ENGINE_SITE) + std::string(CATALOG_PATH));
}

std::optional<std::string_view> nth_nonblank_line(std::span<const std::string_view> lines, std::size_t n) {
  const auto index = nth_nonblank_index(lines, n);
  if (!index) return std::nullopt;
  return trim_white_space(lines[*index]);
}

std::optional<Dataset> parse_earth_engine_card(std::string_view card, std::unordered_set<std::string>& seen) {
  const auto id = take_until(card, "\"");
  if (!id) return std::nullopt;
  if (!seen.emplace(*id).second) return std::nullopt;
  const std::string_view rest = card.substr(id->size() + 1);
  const auto title = text_between(rest, TITLE_START, "\"");
  if (!title) return std::nullopt;

  const std::string url = std::string(EARTH_ENGINE_SITE) + std::string(CATALOG_PATH) + "/" + std::string(*id);
  Dataset dataset = Dataset::new_(*title, url).with_description(text_between(rest, DESCRIPTION_START, DESCRIPTION_END));
  dataset.publisher = caption_publisher(rest);
  // The record is not finished here; earth_engine_listing runs Dataset::finish, so a card can be
  // entered in `seen` and still be dropped there.
  return dataset;
}

DatasetsOrError earth_engine_listing(std::string_view page) {
  std::unordered_set<std::string> seen;
  std::vector<Dataset> records;
  for (std::string_view card : cut_at(page, CARD_MARKER)) {
    auto parsed = parse_earth_engine_card(card, seen);
    if (!parsed) continue;
    if (auto record = Dataset::finish(std::move(*parsed))) records.push_back(std::move(*record));
  }
  // This is reached both when the page has no marker and when cards exist but every one of them
  // was skipped or rejected.
  if (records.empty()) return std::unexpected(FetchError::shape(std::string(EARTH_ENGINE_NO_CARDS)));
  return records;
}

DatasetsOrError list_earth_engine(const AdapterCtx& ctx) {
  auto page = send(earth_engine_request(ctx.agent));
  // A send failure is passed on as it came, and no parsing is tried.
  if (!page) return std::unexpected(std::move(page.error()));
  return earth_engine_listing(*page);
}

}  // namespace vlk
