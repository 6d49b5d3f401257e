/*
 * Runs a local search over a downloaded catalog. search_catalog turns the query into tokens,
 * builds word-start patterns and the tokens' phrase from them, and scores every record. It keeps
 * the best per_source hits and copies them out best first. Texts are first brought to a normal
 * form in which each lower-cased word is preceded by one space, through an ASCII path or a Unicode
 * path. score_catalog_records reuses its title and description buffers across records.
 */
#include "find/query_text.hpp"

#include <algorithm>
#include <limits>

#include "find/word_chars.hpp"
#include "lib/unicode.hpp"

namespace vlk {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ascii_word_fold gives 0 for a byte that is not a word character, which ends the current word.
// For example "Hi, yo" appends " hi yo". The worst case is one-byte words such as "a b", which
// need two output bytes per input byte.
void normalize_ascii(std::string_view text, std::string& out) {
  // At most two bytes per input byte (a space and the character): write
  // through a pointer and trim afterwards.
  const std::size_t start = out.size();
  out.resize(start + 2 * text.size());
  char* write = out.data() + start;
  bool in_word = false;
  for (char c : text) {
    const char folded = ascii_word_fold(c);
    if (folded == 0) {
      in_word = false;
      continue;
    }
    if (!in_word) *write++ = ' ';
    in_word = true;
    *write++ = folded;
  }
  // Trims to the bytes actually written, counted from out.data() because out already held `start`
  // bytes before this call.
  out.resize(static_cast<std::size_t>(write - out.data()));
}

void normalize_unicode(std::string_view text, std::string& out) {
  const std::string lowered = to_lower_full(text);
  const std::string_view view = lowered;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < view.size()) {
    const std::size_t start = pos;
    // decode_utf8 moves pos past the character, so both branches advance and the loop ends.
    const char32_t c = decode_utf8(view, pos);
    if (!is_word_char(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) out.push_back(' ');
    in_word = true;
    // Copies the character's own bytes from the lower-cased text rather than re-encoding c.
    out.append(view.substr(start, pos - start));
  }
}

bool is_stopword(std::string_view word) {
  return std::find(STOPWORDS.begin(), STOPWORDS.end(), word) != STOPWORDS.end();
}

// Clamps at the uint32 maximum instead of wrapping: with score = max − 1 and points = 3, room is
// 1, so the result is max.
std::uint32_t add_saturating(std::uint32_t score, std::uint32_t points) {
  const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - score;
  return points > room ? std::numeric_limits<std::uint32_t>::max() : score + points;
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
    // The normal form opens with a space, so for " the cat" the first word starts at 1 and ends at
    // the next space; the words are "the" and "cat", and the only token is "cat".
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
  for (const auto& token : tokens) patterns.push_back(" " + token);
  return patterns;
}

bool hit_before(const ScoredHit& a, const ScoredHit& b) {
  // Higher score first; index is a catalog position, so it differs between two hits unless they
  // are the same hit.
  if (a.score != b.score) return a.score > b.score;
  const std::size_t a_length = a.record->title.size();
  const std::size_t b_length = b.record->title.size();
  if (a_length != b_length) return a_length < b_length;
  return a.index < b.index;
}

std::vector<ScoredHit> score_catalog_records(std::span<const Dataset> records, const std::vector<std::string>& patterns,
                                             std::string_view phrase) {
  std::vector<ScoredHit> hits;
  if (patterns.empty()) return hits;
  // Reused for every record: a catalog can hold tens of thousands of them.
  std::string title;
  std::string description;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Dataset& record = records[i];
    normalize_text(record.title, title);
    // The description is normalized lazily, only once some pattern misses the title.
    bool description_ready = false;
    bool matched = true;
    std::uint32_t score = 0;
    for (const auto& pattern : patterns) {
      if (title.find(pattern) != std::string::npos) {
        score = add_saturating(score, 3);
        continue;
      }
      if (!description_ready) {
        // A record without a description normalizes an empty view, which clears the buffer, so no
        // pattern can match it.
        normalize_text(record.description ? std::string_view(*record.description) : std::string_view(), description);
        description_ready = true;
      }
      if (description.find(pattern) != std::string::npos) {
        score = add_saturating(score, 1);
        continue;
      }
      // A pattern found in neither the title nor the description rejects the whole record.
      matched = false;
      break;
    }
    if (!matched) continue;
    // With tokens "big" and "cat" both in a title that also holds "big cat", the score is 3 + 3 +
    // 10 = 16.
    if (title.find(phrase) != std::string::npos) score = add_saturating(score, 10);
    hits.push_back(ScoredHit{&record, score, i});
  }
  return hits;
}

std::vector<Dataset> search_catalog(std::span<const Dataset> records, std::string_view query, std::uint64_t per_source) {
  const std::vector<std::string> tokens = query_tokens(query);
  if (tokens.empty()) return {};
  const std::vector<std::string> patterns = word_prefix_patterns(tokens);
  std::vector<ScoredHit> hits = score_catalog_records(records, patterns, query_phrase(tokens));
  if (hits.size() > per_source) {
    const auto keep = static_cast<std::ptrdiff_t>(per_source);
    // nth_element moves the per_source best hits to the front in no particular order; the full
    // sort below orders only the hits kept.
    std::nth_element(hits.begin(), hits.begin() + keep, hits.end(), hit_before);
    hits.resize(static_cast<std::size_t>(per_source));
  }
  std::sort(hits.begin(), hits.end(), hit_before);
  std::vector<Dataset> result;
  result.reserve(hits.size());
  // Each kept record is copied out of the catalog span.
  for (const auto& hit : hits) result.push_back(*hit.record);
  return result;
}

}  // namespace vlk
