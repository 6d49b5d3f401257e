/*
 * Turns text into the search normal form, in which each lower-cased word is led by one space. Pure
 * ASCII takes a byte-wise path, and any other text is decoded character by character. query_tokens
 * splits that form back into words and drops stopwords. The remaining helpers build the " "+token
 * patterns and the joined phrase. Splitting depends on both normalisers writing exactly one space
 * before every word and nothing else.
 */
#include "lib/query_words.hpp"

#include <algorithm>

#include "lib/ascii_case.hpp"
#include "lib/word_chars.hpp"
#include "lib/unicode.hpp"

namespace vlk {

namespace {

void normalize_ascii(std::string_view text, std::string& out) {
  // At most two bytes per input byte (a space and the character): write
  // through a pointer and trim afterwards.
  const std::size_t start = out.size();
  // Sizes for the worst case, where one byte can become two ("a" becomes " a"), and shrinks
  // afterwards. Whatever `out` already held before `start` is left untouched.
  out.resize(start + 2 * text.size());
  char* write = out.data() + start;
  bool in_word = false;
  for (char c : text) {
    // A zero result marks a byte that is not a word character; it ends the current word and writes
    // nothing.
    const char folded = ascii_word_fold(c);
    if (folded == 0) {
      in_word = false;
      continue;
    }
    if (!in_word) *write++ = ' ';
    in_word = true;
    *write++ = folded;
  }
  // Cuts the buffer back to what was actually written, dropping the unused tail of the worst-case
  // size.
  out.resize(static_cast<std::size_t>(write - out.data()));
}

void normalize_unicode(std::string_view text, std::string& out) {
  // Lower-casing runs over the whole text first. Word characters are then copied byte for byte
  // from the lowered string, not re-encoded.
  const std::string lowered = to_lower_full(text);
  const std::string_view view = lowered;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < view.size()) {
    const std::size_t start = pos;
    // decode_utf8 moves `pos` past one character, so start..pos spans that character's UTF-8
    // bytes.
    const char32_t c = decode_utf8(view, pos);
    if (!is_word_char(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) out.push_back(' ');
    in_word = true;
    out.append(view.substr(start, pos - start));
  }
}

bool is_stopword(std::string_view word) {
  return std::find(STOPWORDS.begin(), STOPWORDS.end(), word) != STOPWORDS.end();
}

}  // namespace

std::string query_phrase(const std::vector<std::string>& tokens) {
  std::string phrase;
  for (const auto& token : tokens) {
    if (!phrase.empty()) phrase.push_back(' ');
    phrase.append(token);
  }
  return phrase;
}

void append_normal_form(std::string_view text, std::string& out) {
  // ASCII-only text skips decoding and full case mapping.
  if (is_ascii(text))
    normalize_ascii(text, out);
  else
    normalize_unicode(text, out);
}

void normalize_text(std::string_view text, std::string& out) {
  out.clear();
  append_normal_form(text, out);
}

std::vector<std::string> query_tokens(std::string_view query) {
  std::string normal;
  normalize_text(query, normal);
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < normal.size()) {
    // For " big cats": start 1, the next space is at 4, giving "big"; then start 5, no space, end
    // 9, giving "cats".
    const std::size_t start = pos + 1;  // every word follows one space
    std::size_t end = normal.find(' ', start);
    if (end == std::string::npos) end = normal.size();
    words.emplace_back(normal.substr(start, end - start));
    pos = end;
  }
  std::vector<std::string> tokens;
  for (const auto& word : words)
    if (!is_stopword(word)) tokens.push_back(word);
  // A query of stopwords alone still searches for its words.
  if (tokens.empty()) return words;
  return tokens;
}

std::vector<std::string> word_prefix_patterns(const std::vector<std::string>& tokens) {
  std::vector<std::string> patterns;
  patterns.reserve(tokens.size());
  // The leading space ties a match to a word start: " cat" is found in " cats" but not in "
  // bobcat".
  for (const auto& token : tokens) patterns.push_back(" " + token);
  return patterns;
}

}  // namespace vlk
