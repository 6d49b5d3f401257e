/*
 * Turns the AWS open-data registry's home page into records by cutting its HTML at fixed markers
 * rather than parsing it. Each piece after a block marker gives an id, must carry the dataset
 * class, and yields a title from its title link and a description from its first readable
 * paragraph. list_aws sends the one request, and aws_listing fails as Shape when no block parses.
 */
#include "sources/aws.hpp"

#include <vector>

#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/adapter_support.hpp"
#include "sources/page_cuts.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

constexpr std::string_view BLOCK_MARKER = "<div id=\"";
constexpr std::string_view DATASET_CLASS = "class=\"dataset\"";
constexpr std::string_view TITLE_LINK = "<h3><a href=\"";
constexpr std::string_view LINK_END = "</a>";
constexpr std::string_view PARAGRAPH_START = "<p>";
constexpr std::string_view PARAGRAPH_END = "</p>";
constexpr std::string_view SPAN_START = "<span";
constexpr std::string_view LINK_START = "<a ";
// Shorter paragraphs are never taken for decoration, whatever they begin with.
constexpr std::size_t DECORATION_MIN_BYTES = 5;

// A paragraph that only dresses the block: a leading badge (a span) or a
// paragraph that is one link.
bool is_decoration(std::string_view paragraph) {
  if (paragraph.size() < DECORATION_MIN_BYTES) return false;
  if (paragraph.starts_with(SPAN_START)) return true;
  return paragraph.starts_with(LINK_START) && paragraph.ends_with(LINK_END);
}

// Text counts as readable when split_word_runs finds at least one run in the cleaned text.
bool has_letter_or_digit(std::string_view text) { return !split_word_runs(clean_text(text)).empty(); }

// The block's first paragraph that says something, with its tags.
std::optional<std::string_view> first_readable_paragraph(std::string_view rest) {
  for (std::string_view piece : cut_at(rest, PARAGRAPH_START)) {
    const auto paragraph = take_until(piece, PARAGRAPH_END);
    // A paragraph with no closing tag is passed over, and the search moves on to the next one.
    if (!paragraph) continue;
    const std::string_view trimmed = trim_white_space(*paragraph);
    // Decoration is tested before readability because a badge or a lone link has letters too and
    // would otherwise be taken as the description.
    if (is_decoration(trimmed)) continue;
    if (has_letter_or_digit(trimmed)) return trimmed;
  }
  return std::nullopt;
}

// The text of the block's title link.
std::optional<std::string_view> title_link_text(std::string_view rest) {
  const auto link = text_between(rest, TITLE_LINK, LINK_END);
  if (!link) return std::nullopt;
  // The text after the first ">" is the link text. For example, `<h3><a href="/x/">Title</a>`
  // gives `/x/">Title` between the markers and then `Title`.
  return text_after(*link, ">");
}

}  // namespace

Request aws_request(const Agent& agent) { return Request::from_catalog(agent, std::string(AWS_REGISTRY_SITE) + "/"); }

std::optional<Dataset> parse_aws_registry_block(std::string_view block) {
  // The block begins just after `<div id="`, so the text up to the next quote is the id. For
  // example, `abc" class="dataset">…` gives the id `abc`, and the +1 below skips that quote to
  // leave ` class="dataset">…`.
  const auto id = take_until(block, "\"");
  if (!id) return std::nullopt;
  const std::string_view rest = block.substr(id->size() + 1);
  // White space is allowed before the class attribute, but any other attribute placed first makes
  // the block count as not a dataset.
  if (!trim_white_space(rest).starts_with(DATASET_CLASS)) return std::nullopt;
  const auto title = title_link_text(rest);
  if (!title) return std::nullopt;
  // The landing page is the site root, the id and a trailing slash; for the id abc that is the
  // registry site followed by "/abc/".
  const std::string url = std::string(AWS_REGISTRY_SITE) + "/" + std::string(*id) + "/";
  return Dataset::finish(Dataset::new_(*title, url).with_description(first_readable_paragraph(rest)));
}

DatasetsOrError aws_listing(std::string_view page) {
  std::vector<Dataset> records;
  for (std::string_view block : cut_at(page, BLOCK_MARKER)) {
    if (auto record = parse_aws_registry_block(block)) records.push_back(std::move(*record));
  }
  // Reporting no blocks under its own text tells the caller that the page layout changed, instead
  // of leaving an empty catalog to fail later.
  if (records.empty()) return std::unexpected(FetchError::shape(std::string(AWS_NO_BLOCKS)));
  return records;
}

DatasetsOrError list_aws(const AdapterCtx& ctx) {
  auto page = send(aws_request(ctx.agent));
  if (!page) return std::unexpected(std::move(page.error()));
  return aws_listing(*page);
}

}  // namespace vlk
