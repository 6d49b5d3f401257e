/*
 * Builds the cache key for one source's answer to one query by normalising the query and hashing
 * it together with the source id and the record count.
 */
#include "find/answer_key.hpp"

#include <fmt/format.h>

#include "lib/unicode.hpp"

namespace vlk {

std::string normalize_query_for_key(std::string_view query) {
  std::string joined;
  joined.reserve(query.size());
  std::size_t pos = 0;
  bool in_word = false;
  while (pos < query.size()) {
    const std::size_t char_start = pos;
    // decode_utf8 moves pos past one character. The original bytes are copied, not re-encoded, so
    // decoding only decides what counts as white space.
    const char32_t c = decode_utf8(query, pos);
    if (is_white_space(c)) {
      in_word = false;
      continue;
    }
    if (!in_word && !joined.empty()) joined.push_back(' ');
    in_word = true;
    joined.append(query.substr(char_start, pos - char_start));
  }
  // Lower-casing happens after joining, so "  Foo\tBAR " becomes "foo bar".
  return to_lower_full(joined);
}

std::string answer_cache_key(std::string_view source_id, std::string_view query, std::uint64_t per_source) {
  // The unit separators keep the three fields apart, so different splits between them produce
  // different key text.
  const std::string key_text = fmt::format("{}\x1F{}\x1F{}", source_id, normalize_query_for_key(query), per_source);
  return fmt::format("{}-{:016x}", source_id, fnv1a_64(key_text));
}

}  // namespace vlk
