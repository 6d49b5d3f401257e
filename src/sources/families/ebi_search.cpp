/*
 * Searches one EBI Search domain and retries once with a cleaned query when the first request
 * fails with HTTP status 400. ebi_search calls ask_once, which builds the request, fetches JSON
 * and reads the entries through read_ebi_answer and ebi_entry_to_dataset. Only a 400 leads to
 * ebi_retry_query, which rejoins the words of lucene_query_words: bare operators and words made
 * only of special characters are dropped, and the specials left in other words are escaped. Any
 * other error, or a query that simplifying leaves empty or unchanged, returns the first result.
 */
#include "sources/families/ebi_search.hpp"

#include <algorithm>

#include "lib/map_items.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "net/send.hpp"

namespace vlk {

namespace {

using nlohmann::json;

constexpr std::uint64_t EBI_MAX_PAGE = 1000;
// ebi_entry_to_dataset reads each of these fields as element 0 of its array, so a field left out
// of this list never reaches a record.
constexpr std::string_view EBI_FIELDS = "name,description,abstract,release_date";

// Characters with a meaning in the service's Lucene query syntax.
constexpr std::string_view LUCENE_SPECIALS = "+-!(){}[]^~*?:\\/&|\"";

bool is_lucene_special(char byte) { return LUCENE_SPECIALS.find(byte) != std::string_view::npos; }

// Splits at Unicode white space; the words are slices of the query's bytes.
std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t pos = 0;
  // The loop relies on decode_utf8 moving pos past the character it reads, because nothing else
  // advances pos.
  while (pos < text.size()) {
    const std::size_t char_start = pos;
    if (is_white_space(decode_utf8(text, pos))) {
      // A run of white space yields no empty words. For "a  b", the first space pushes "a" and
      // sets start to 2. The second space has char_start equal to start, so it pushes nothing. The
      // end then pushes "b".
      if (char_start > start) words.push_back(text.substr(start, char_start - start));
      start = pos;
    }
  }
  // This pushes the word after the last white space; a query ending in white space leaves start at
  // the size and adds nothing.
  if (text.size() > start) words.push_back(text.substr(start));
  return words;
}

// Every special is ASCII, so a multi-byte character never matches one byte-wise.
bool only_specials(std::string_view word) { return std::ranges::all_of(word, is_lucene_special); }

std::string escape_specials(std::string_view word) {
  std::string out;
  out.reserve(word.size() + 4);
  for (const char byte : word) {
    if (is_lucene_special(byte)) out.push_back('\\');
    out.push_back(byte);
  }
  return out;
}

bool is_status_400(const FetchError& error) {
  return error.kind() == FetchError::Kind::Status && error.number() == 400;
}

DatasetsOrError ask_once(const Agent& agent, const EbiDomain& domain, std::string_view query,
                         std::uint64_t per_source) {
  auto answer = get_json(ebi_search_request(agent, domain, query, per_source));
  if (!answer) return std::unexpected(std::move(answer.error()));
  return read_ebi_answer(*answer, domain, per_source);
}

}  // namespace

Request ebi_search_request(const Agent& agent, const EbiDomain& domain, std::string_view query,
                           std::uint64_t per_source) {
  const std::uint64_t page_size = per_source == 0 ? 1 : std::min(per_source, EBI_MAX_PAGE);
  std::string url(EBI_SEARCH_HOST);
  url.append("/ebisearch/ws/rest/").append(domain.domain);
  return Request::from_default(agent, std::move(url))
      .query("query", query)
      .query("format", "json")
      .query_u64("size", page_size)
      .query("fields", EBI_FIELDS);
}

std::vector<std::string> lucene_query_words(std::string_view query) {
  std::vector<std::string> words;
  for (const std::string_view word : split_at_white_space(query)) {
    // The match is exact and case-sensitive, so "or" and "ORACLE" are kept.
    if (word == "OR" || word == "AND" || word == "NOT") continue;
    // A word such as "-" or "&&" is dropped whole, not escaped. For example, "cancer AND (p53"
    // gives the words "cancer" and "\(p53".
    if (only_specials(word)) continue;
    words.push_back(escape_specials(word));
  }
  return words;
}

std::optional<std::string> ebi_retry_query(std::string_view query) {
  std::string simplified;
  for (const std::string& word : lucene_query_words(query)) {
    if (!simplified.empty()) simplified.push_back(' ');
    simplified.append(word);
  }
  // When the cleaned query equals the original, as "heart disease" does, the second request would
  // repeat the first, so nothing is returned.
  if (simplified.empty() || simplified == query) return std::nullopt;
  return simplified;
}

std::optional<Dataset> ebi_entry_to_dataset(const json& entry, const EbiDomain& domain) {
  const auto title = json_str(entry, "/fields/name/0");
  const auto accession = json_str(entry, "/acc");
  if (!title || !accession) return std::nullopt;

  const auto description =
      json_str(entry, "/fields/description/0").or_else([&] { return json_str(entry, "/fields/abstract/0"); });
  Dataset record =
      Dataset::new_(*title, std::string(domain.landing_prefix) + *accession).with_description(description);
  record.updated = normalize_date(json_str(entry, "/fields/release_date/0"));
  return Dataset::finish(std::move(record));
}

DatasetsOrError read_ebi_answer(const json& answer, const EbiDomain& domain, std::uint64_t per_source) {
  // The is_object test comes first, so a top-level array or scalar answer is reported as Shape
  // instead of being searched.
  const json* entries = answer.is_object() ? json_find(answer, "/entries") : nullptr;
  if (entries == nullptr || !entries->is_array()) return std::unexpected(FetchError::shape("no entries array"));
  return map_items(entries, per_source, [&](const json& entry) { return ebi_entry_to_dataset(entry, domain); });
}

DatasetsOrError ebi_search(const Agent& agent, const EbiDomain& domain, std::string_view query,
                           std::uint64_t per_source) {
  auto first = ask_once(agent, domain, query, per_source);
  // A success, or any failure other than status 400, is returned as it is.
  if (first || !is_status_400(first.error())) return first;
  const auto simplified = ebi_retry_query(query);
  if (!simplified) return first;
  // The second answer, success or failure, is final; there is never a third request.
  return ask_once(agent, domain, *simplified, per_source);
}

}  // namespace vlk
