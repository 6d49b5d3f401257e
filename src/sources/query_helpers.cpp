/*
 * Implements the shared query helpers: DOI link building and detection, request appenders that
 * move in their values, byte-level blanking and escaping of syntax characters, and word splitters
 * and joiners. The Unicode splitters share one UTF-8 walk, split_runs, which collects maximal runs
 * of code points that pass a predicate, as views into the caller's text. simplify_lucene_query
 * chains blanking, white-space splitting and operator lowering. worth_asking_again decides whether
 * that result justifies a second request.
 */
#include "sources/query_helpers.hpp"

#include <fmt/format.h>

#include "lib/text.hpp"
#include "lib/word_chars.hpp"
#include "lib/unicode.hpp"

namespace vlk {

std::string doi_link(std::string_view doi) {
  std::string link(DOI_RESOLVER);
  // The DOI is appended as given, with no normalising or escaping.
  link.append(doi);
  return link;
}

bool holds_doi_link(std::string_view text) { return text.find(DOI_RESOLVER_HOST_PATH) != std::string_view::npos; }

std::optional<std::string> doi_of_link(std::string_view text) {
  if (!holds_doi_link(text)) return std::nullopt;
  return normalize_doi(text);
}

Request query_u32(Request request, std::string_view key, std::uint32_t value) {
  request.query_pairs.emplace_back(std::string(key), fmt::format("{}", value));
  return request;
}

Request query_owned(Request request, std::string_view key, std::string value) {
  request.query_pairs.emplace_back(std::string(key), std::move(value));
  return request;
}

std::string strip_lucene_syntax(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Replacing in place keeps every byte at its offset, so a word of the result can be mapped
    // back to the query.
    if (is_lucene_syntax_char(c)) c = ' ';
  }
  return out;
}

std::string escape_lucene_syntax(std::string_view text) {
  std::string out;
  // Room is reserved for eight escapes; more only make the string regrow.
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (is_lucene_syntax_char(c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string blank_chars(std::string_view text, std::string_view chars) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII is ever named, so a byte of a multi-byte character never matches.
    if (static_cast<unsigned char>(c) < 0x80 && chars.find(c) != std::string_view::npos) c = ' ';
  }
  return out;
}

std::string defuse_boolean_word(std::string_view word) {
  if (word == "AND") return "and";
  if (word == "OR") return "or";
  if (word == "NOT") return "not";
  return std::string(word);
}

std::string simplified_query(std::string_view blanked) {
  std::string out;
  for (std::string_view word : split_white_space(blanked)) {
    // The separator goes in only before words after the first, so there is no leading or trailing
    // space: "a  AND (b)" after stripping gives "a and b".
    if (!out.empty()) out.push_back(' ');
    out.append(defuse_boolean_word(word));
  }
  return out;
}

std::string simplify_lucene_query(std::string_view query) { return simplified_query(strip_lucene_syntax(query)); }

bool worth_asking_again(std::string_view query, std::string_view simplified) {
  // An empty simplification, such as for a query made only of syntax characters, or an unchanged
  // one, would not give a different request, so both answer no.
  return !simplified.empty() && simplified != query;
}

namespace {

// The maximal runs of characters for which `keep` holds, as views into `text`.
template <class Keep>
std::vector<std::string_view> split_runs(std::string_view text, Keep keep) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  std::size_t run_start = std::string_view::npos;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // decode_utf8 moves pos past the code point it reads, so start keeps the byte where that code
    // point began and runs are cut at character boundaries.
    const char32_t c = decode_utf8(text, pos);
    if (keep(c)) {
      if (run_start == std::string_view::npos) run_start = start;
    } else if (run_start != std::string_view::npos) {
      pieces.push_back(text.substr(run_start, start - run_start));
      run_start = std::string_view::npos;
    }
  }
  // A run that reaches the end of the text is closed here, because the loop only closes runs at a
  // rejected character.
  if (run_start != std::string_view::npos) pieces.push_back(text.substr(run_start));
  return pieces;
}

template <class Text>
std::string join_any(std::span<const Text> words, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& word : words) {
    // The flag puts the separator only between words; an empty span gives an empty string.
    if (!first) out.append(separator);
    first = false;
    out.append(word);
  }
  return out;
}

}  // namespace

std::vector<std::string_view> split_white_space(std::string_view text) {
  return split_runs(text, [](char32_t c) { return !is_white_space(c); });
}

std::vector<std::string_view> split_word_runs(std::string_view text) {
  return split_runs(text, [](char32_t c) { return is_word_char(c); });
}

std::vector<std::string_view> split_ascii_word_runs(std::string_view text) {
  // Bytes of multi-byte characters are never ASCII, so a byte walk is enough.
  std::vector<std::string_view> pieces;
  std::size_t run_start = std::string_view::npos;
  // The loop takes one step past the end, where keep is false, so a run ending at the last byte is
  // closed without a separate check.
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    const bool keep = pos < text.size() && is_ascii_word_char(text[pos]);
    if (keep && run_start == std::string_view::npos) run_start = pos;
    if (!keep && run_start != std::string_view::npos) {
      pieces.push_back(text.substr(run_start, pos - run_start));
      run_start = std::string_view::npos;
    }
  }
  return pieces;
}

std::string join_words(std::span<const std::string_view> words, std::string_view separator) {
  return join_any(words, separator);
}

std::string join_words(std::span<const std::string> words, std::string_view separator) {
  return join_any(words, separator);
}

}  // namespace vlk
