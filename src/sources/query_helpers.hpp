// Query and request helpers that several source adapters share: the
// query-syntax character set (blanked or escaped), operator words made
// harmless, the "ask again with a simplified query" text, Unicode word
// splitters, the clamps that turn a per-source count into a page size, and
// the DOI resolver link. All functions are pure and never throw beyond
// allocation failure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/request.hpp"

namespace vlk {

// ---- DOI links ------------------------------------------------------------

// The public DOI resolver; a DOI appended to it is a DOI link.
inline constexpr std::string_view DOI_RESOLVER = "https://doi.org/";
// What marks a DOI link inside a text: the resolver's host name and "/".
inline constexpr std::string_view DOI_RESOLVER_HOST_PATH = "doi.org/";

// DOI_RESOLVER followed by the DOI as given (not normalised).
std::string doi_link(std::string_view doi);

// Whether the text holds DOI_RESOLVER_HOST_PATH anywhere.
bool holds_doi_link(std::string_view text);

// normalize_doi of a text that holds a DOI link; nothing for any other text,
// even one that holds a bare DOI.
std::optional<std::string> doi_of_link(std::string_view text);

// How the program names itself where a source asks its clients to (the CMR
// "Client-Id" header, the E-utilities `tool` pair).
inline constexpr std::string_view CLIENT_NAME = "velkaris";

// ---- Request builders that take over their value ---------------------------

// Appends (key, value in decimal: "0" for zero, no sign, no separators).
Request query_u32(Request request, std::string_view key, std::uint32_t value);
// Appends (key, value), moving a value built just for this request.
Request query_owned(Request request, std::string_view key, std::string value);

// ---- Query syntax ----------------------------------------------------------

// The 22 characters of the Lucene-like query syntax:
// + - = & | < > ! ( ) { } [ ] ^ " ~ * ? : \ /
constexpr bool is_lucene_syntax_char(char c) {
  switch (c) {
    case '+': case '-': case '=': case '&': case '|': case '<': case '>': case '!':
    case '(': case ')': case '{': case '}': case '[': case ']': case '^': case '"':
    case '~': case '*': case '?': case ':': case '\\': case '/':
      return true;
    default:
      return false;
  }
}

// Each syntax character becomes one space; nothing is trimmed or collapsed,
// so the result has the byte length of the input. Bytes of multi-byte
// characters are never syntax characters and pass unchanged.
std::string strip_lucene_syntax(std::string_view text);

// Each syntax character gets a backslash before it; everything else is
// copied unchanged.
std::string escape_lucene_syntax(std::string_view text);

// The characters of `chars` (ASCII only) become one space each.
std::string blank_chars(std::string_view text, std::string_view chars);

// Whether the word is exactly "AND", "OR" or "NOT" (case-sensitive): the
// operator words of the sources' query syntax.
constexpr bool is_boolean_word(std::string_view word) { return word == "AND" || word == "OR" || word == "NOT"; }

// "AND", "OR" and "NOT" (whole word, case-sensitive) in lower case; any other
// word unchanged.
std::string defuse_boolean_word(std::string_view word);

// The words of `blanked` (split at Unicode white space), each through
// defuse_boolean_word, joined with single spaces. Callers blank the syntax
// characters of their source first (strip_lucene_syntax or blank_chars).
std::string simplified_query(std::string_view blanked);

// simplified_query of strip_lucene_syntax of the query.
std::string simplify_lucene_query(std::string_view query);

// Whether a first failure may be retried with `simplified`: it must be
// non-empty and differ from `query` byte for byte.
bool worth_asking_again(std::string_view query, std::string_view simplified);

// ---- Word splitters ---------------------------------------------------------

// The pieces between runs of Unicode white space (lib/unicode.hpp), empty
// pieces dropped. The views point into `text`.
std::vector<std::string_view> split_white_space(std::string_view text);

// The maximal runs of letters and digits (Unicode Alphabetic, or general
// category Nd, Nl, No); every other character separates. Views into `text`.
std::vector<std::string_view> split_word_runs(std::string_view text);

// The maximal runs of ASCII letters and digits; every other character,
// each non-ASCII one included, separates. Views into `text`.
std::vector<std::string_view> split_ascii_word_runs(std::string_view text);

// The words joined with `separator` between them.
std::string join_words(std::span<const std::string_view> words, std::string_view separator);
std::string join_words(std::span<const std::string> words, std::string_view separator);

// ---- Count clamps -----------------------------------------------------------

// `count` bounded to 1..max_size (0 gives 1). `max_size` must be at least 1.
constexpr std::uint64_t page_size_within(std::uint64_t count, std::uint64_t max_size) {
  if (count == 0) return 1;
  return count < max_size ? count : max_size;
}

// Twice `count` bounded to 1..max_size, without overflow (0 gives 1).
constexpr std::uint64_t doubled_page_size_within(std::uint64_t count, std::uint64_t max_size) {
  if (count == 0) return 1;
  if (count > max_size / 2) return max_size;
  return page_size_within(count * 2, max_size);
}

// The pages of `page_size` needed for `count` records, rounded up.
constexpr std::uint64_t pages_for(std::uint64_t count, std::uint64_t page_size) {
  return count / page_size + (count % page_size == 0 ? 0 : 1);
}

}  // namespace vlk
