#include "sources/pangaea.hpp"

#include <algorithm>

#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"
#include "sources/query_helpers.hpp"

namespace vlk {
namespace {

// The characters that split the rewritten query besides white space.
constexpr std::string_view QUERY_SYNTAX = "\"():[]{}";

// The text between `open` and the first `close` after it, searching from
// `from`; nothing when either marker is missing.
std::optional<std::string_view> between(std::string_view text, std::string_view open, std::string_view close,
                                        std::size_t from = 0) {
  const std::size_t start = text.find(open, from);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t inner = start + open.size();
  const std::size_t end = text.find(close, inner);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(inner, end - inner);
}

// The citation snippet shows the authors in <strong> and links the title.
std::optional<std::string_view> citation_title(std::string_view html) { return between(html, "</strong>", "</a>"); }

std::optional<std::string_view> abstract_text(std::string_view html) {
  const std::size_t label = html.find("Abstract:");
  if (label == std::string_view::npos) return std::nullopt;
  return between(html, "<td class=\"content\">", "</td>", label);
}

// The mapped results. Results of which none maps mean that the snippet has
// changed its form, which must not pass for a search that found nothing.
DatasetsOrError read_results(const nlohmann::json& answer, std::uint64_t per_source) {
  auto items = list_at(answer, "/results", "no results array");
  if (!items) return std::unexpected(std::move(items.error()));
  std::vector<Dataset> records = map_items(*items, per_source, pangaea_to_dataset);
  const bool had_results = (*items)->is_array() && !(*items)->empty();
  if (records.empty() && had_results && per_source > 0) {
    return std::unexpected(FetchError::shape("no citation in any result"));
  }
  return records;
}

}  // namespace

Request build_pangaea_request(const Agent& agent, std::string_view query, std::uint64_t per_source) {
  return Request::from_default(agent, std::string(PANGAEA_SITE) + "/advanced/search.php")
      .query("q", query)
      .query_u64("count", page_size_within(per_source, PANGAEA_MAX_COUNT));
}

std::vector<std::string_view> pangaea_query_words(std::string_view query) {
  // blank_chars keeps every byte in place, so a word of the blanked copy
  // sits at the same offset in the query.
  const std::string blanked = blank_chars(query, QUERY_SYNTAX);
  std::vector<std::string_view> words;
  for (std::string_view piece : split_white_space(blanked)) {
    std::string_view word = query.substr(static_cast<std::size_t>(piece.data() - blanked.data()), piece.size());
    word.remove_prefix(std::min(word.find_first_not_of("?*"), word.size()));
    if (!word.empty() && !is_boolean_word(word)) words.push_back(word);
  }
  return words;
}

std::string pangaea_rewritten_query(std::string_view query) { return join_words(pangaea_query_words(query), " "); }

std::optional<Dataset> pangaea_to_dataset(const nlohmann::json& result) {
  const auto uri = json_str(result, "/URI");
  if (!uri) return std::nullopt;
  auto doi = normalize_doi(*uri);
  if (!doi) return std::nullopt;
  const auto html = json_str(result, "/html");
  if (!html) return std::nullopt;
  const auto title = citation_title(*html);
  if (!title) return std::nullopt;

  Dataset record = Dataset::new_(*title, doi_link(*doi)).with_description(abstract_text(*html));
  record.doi = std::move(doi);
  record.publisher = std::string(PANGAEA_PUBLISHER);
  return Dataset::finish(std::move(record));
}

DatasetsOrError search_pangaea(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const auto ask = [&](std::string_view text) { return get_json(build_pangaea_request(ctx.agent, text, per_source)); };
  JsonOrError answer = ask(query);
  // The service answers query syntax it cannot parse with HTTP 500.
  if (!answer && answer.error() == FetchError::status(500)) {
    const std::string rewritten = pangaea_rewritten_query(query);
    if (worth_asking_again(query, rewritten)) answer = ask(rewritten);
  }
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_results(*answer, per_source);
}

}  // namespace vlk
