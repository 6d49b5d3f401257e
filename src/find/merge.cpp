/*
 * Builds dedup keys for each record, merges records that share any key into one row, then scores
 * and ranks the rows. Merger keeps rows in arrival order in a vector of optionals, plus a hash map
 * from each key to a row position. add looks up every key of a new record, absorbs all other
 * matched rows into the earliest one, joins the record to it and re-points every key at the
 * surviving row. finish skips absorbed rows and scores each remaining row from its source hits
 * before rank_results orders them.
 */
#include "find/merge.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "find/rank.hpp"
#include "lib/ascii_case.hpp"
#include "lib/word_chars.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"

namespace vlk {

namespace {

constexpr std::string_view DOI_RESOLVER_HOST = "doi.org/";
// Normalised titles shorter than this give no title key at all, whatever the publisher; the prefix
// "title:" is not counted.
constexpr std::size_t MIN_TITLE_KEY_BYTES = 12;

// A linear scan keeps keys distinct in first-seen order; a record has at most three keys plus one
// per alias.
void add_key(std::vector<std::string>& keys, std::string key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
}

// Whether "doi" appears in any ASCII case. Looks for the middle letter
// first: most links have few "o"s, and the search for one byte is fast.
bool contains_doi_word(std::string_view text) {
  for (const char middle : {'o', 'O'}) {
    // Starting at 1 keeps pos - 1 in range, and the loop condition keeps pos + 1 in range; OR-ing
    // 0x20 maps only 'D' and 'I' onto 'd' and 'i'.
    std::size_t pos = text.find(middle, 1);
    while (pos != std::string_view::npos && pos + 1 < text.size()) {
      if ((text[pos - 1] | 0x20) == 'd' && (text[pos + 1] | 0x20) == 'i') return true;
      pos = text.find(middle, pos + 1);
    }
  }
  return false;
}

// A DOI carried inside a resolver or "/doi/" link.
std::optional<std::string> doi_inside_link(std::string_view link) {
  // This cheap check skips the full lower-casing for links that cannot hold either marker.
  if (link.size() < 3 || !contains_doi_word(link)) return std::nullopt;
  const std::string lowered = to_lower_full(link);
  std::size_t found = lowered.find(DOI_RESOLVER_HOST);
  std::size_t skip = DOI_RESOLVER_HOST.size();
  // The resolver host is tried first. skip is the marker's length, so "x.org/doi/10.5/ABC" yields
  // "10.5/abc".
  if (found == std::string::npos) {
    found = lowered.find("/doi/");
    skip = 5;
  }
  if (found == std::string::npos) return std::nullopt;
  return normalize_doi(std::string_view(lowered).substr(found + skip));
}

// Only text starting with "10." or "doi:" is tried; normalize_doi then decides whether it yields a
// DOI.
std::optional<std::string> bare_doi(std::string_view trimmed) {
  const bool doi_like =
      (trimmed.size() >= 3 && trimmed.starts_with("10.")) || (trimmed.size() > 3 && trimmed.starts_with("doi:"));
  if (!doi_like) return std::nullopt;
  return normalize_doi(trimmed);
}

// Lower-cases `text` onto the end of `out`.
void append_lowered(std::string& out, std::string_view text) {
  // Non-ASCII text takes the full Unicode lower-casing; for ASCII text only the bytes A to Z
  // change.
  if (!is_ascii(text)) {
    out.append(to_lower_full(text));
    return;
  }
  for (char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

// Drops empty parameters and those starting with "utm_"; the first kept one gets '?'. So
// "a=1&&utm_x=2&b=3" gives "?a=1&b=3", and a query with nothing kept adds no bare '?'.
void append_query_parameters(std::string& form, std::string_view query) {
  bool first = true;
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view parameter = query.substr(0, amp);
    if (!parameter.empty() && !parameter.starts_with("utm_")) {
      form.push_back(first ? '?' : '&');
      form.append(parameter);
      first = false;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
}

// Appends the URL normal form of `rest` to `out`; false (and `out` as it
// was) when the host is empty.
bool append_url_normal_form(std::string& out, std::string_view rest) {
  // The fragment is cut first, so a '#' never reaches the path or the query; the host is
  // everything before the first '/'.
  rest = rest.substr(0, rest.find('#'));
  const std::size_t slash = rest.find('/');
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  const std::size_t host_start = out.size();
  append_lowered(out, rest.substr(0, slash));
  if (std::string_view(out).substr(host_start).starts_with("www.")) out.erase(host_start, 4);
  // The host was the only thing appended so far, so returning here leaves `out` as it was.
  if (out.size() == host_start) return false;
  std::optional<std::string_view> query;
  if (const std::size_t mark = path.find('?'); mark != std::string_view::npos) {
    query = path.substr(mark + 1);
    path = path.substr(0, mark);
  }
  while (path.ends_with('/')) path.remove_suffix(1);
  out.push_back('/');
  out.append(path);
  if (query) append_query_parameters(out, *query);
  return true;
}

std::optional<std::string> link_key(std::string_view link) {
  // A DOI anywhere in the link wins, so a resolver link keys the same as the record's doi field;
  // schemes other than http(s) give no key.
  if (auto doi = doi_inside_link(link)) return "doi:" + *doi;
  const std::string_view trimmed = trim_white_space(link);
  if (auto doi = bare_doi(trimmed)) return "doi:" + *doi;
  std::string_view rest;
  if (trimmed.starts_with("https://"))
    rest = trimmed.substr(8);
  else if (trimmed.starts_with("http://"))
    rest = trimmed.substr(7);
  else
    return std::nullopt;
  std::string key;
  key.reserve(4 + rest.size());
  key.append("url:");
  if (!append_url_normal_form(key, rest)) return std::nullopt;
  return key;
}

// Appends the title normal form of `text` to `out`.
void append_normalized_title(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  bool pending_space = false;
  if (is_ascii(text)) {
    // At most one byte per input byte: write through a pointer.
    out.resize(start + text.size());
    // Because the spacing test compares against `first` (or `start` below), text already in `out`,
    // such as the "title:" prefix, never causes a leading space.
    char* write = out.data() + start;
    char* const first = write;
    for (char c : text) {
      const char folded = ascii_word_fold(c);
      if (folded == 0) {
        // A separator only sets a pending space once something has been written, so leading and
        // trailing separators leave no space, and runs of them give one: " Hello,  World! "
        // becomes "hello world".
        pending_space = write != first;
        continue;
      }
      if (pending_space) *write++ = ' ';
      pending_space = false;
      *write++ = folded;
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
    return;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t char_start = pos;
    // decode_utf8 advances pos past the code point.
    const char32_t c = decode_utf8(text, pos);
    if (!is_word_char(c)) {
      pending_space = out.size() != start;
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    // Non-ASCII word characters are copied as their original bytes without case folding, so upper-
    // and lower-case accented letters give different titles.
    if (c >= 'A' && c <= 'Z')
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    else
      out.append(text.substr(char_start, pos - char_start));  // a word character is always well-formed
  }
}

// One entry of the key map. Nodes of an unordered_map never move, so rows
// hold pointers to their keys' entries and re-point them without hashing.
using KeyEntry = std::pair<const std::string, std::size_t>;

// One dataset being built: its record, one hit per source holding that source's best rank, and
// pointers to the key map entries that lead to it.
struct MergeRow {
  Dataset dataset;
  std::vector<SourceHit> hits;
  std::vector<KeyEntry*> keys;
};

// Used only to keep title matches within a single source apart.
bool has_hit_of(const MergeRow& row, std::string_view source) {
  return std::any_of(row.hits.begin(), row.hits.end(), [&](const SourceHit& hit) { return hit.source == source; });
}

void add_hit(std::vector<SourceHit>& hits, SourceHit hit) {
  // One hit per source: a repeat keeps the lower, better rank.
  for (auto& existing : hits) {
    if (existing.source == hit.source) {
      existing.rank = std::min(existing.rank, hit.rank);
      return;
    }
  }
  hits.push_back(hit);
}

void add_key_entry(std::vector<KeyEntry*>& keys, KeyEntry* entry) {
  if (std::find(keys.begin(), keys.end(), entry) == keys.end()) keys.push_back(entry);
}

class Merger {
 public:
  explicit Merger(std::size_t record_count) {
    rows_.reserve(record_count);
    // Reserving only avoids rehashing; entry pointers would stay valid across a rehash anyway.
    key_map_.reserve(record_count * 3);
  }

  void add(std::string_view source, std::uint64_t rank, Dataset&& record) {
    std::vector<std::string> keys = dedup_keys(record);
    std::vector<KeyEntry*> entries(keys.size(), nullptr);
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto found = key_map_.find(keys[i]);
      if (found == key_map_.end()) continue;
      // The entry is recorded even when a title match is skipped below, so the key is later
      // re-pointed at whatever row this record joins or founds.
      entries[i] = &*found;
      // Two datasets of one source that share title and publisher stay apart.
      if (keys[i].starts_with("title:") && has_hit_of(*rows_[found->second], source)) continue;
      matches.push_back(found->second);
    }
    // No match: the record founds a new row at the end, and point adds its missing keys.
    if (matches.empty()) {
      const std::size_t position = rows_.size();
      MergeRow row{std::move(record), {SourceHit{source, rank}}, {}};
      row.keys.reserve(keys.size());
      for (std::size_t i = 0; i < keys.size(); ++i) row.keys.push_back(point(entries[i], std::move(keys[i]), position));
      rows_.push_back(std::move(row));
      return;
    }
    // Several keys may lead to one row. Keys leading to rows 5, 2 and 5 give {2, 5}: row 5 is
    // absorbed into row 2, the earliest, which then takes the record.
    std::sort(matches.begin(), matches.end());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
    const std::size_t target = matches.front();
    for (std::size_t i = 1; i < matches.size(); ++i) absorb(target, matches[i]);
    MergeRow& row = *rows_[target];
    add_hit(row.hits, SourceHit{source, rank});
    // The earlier row's values win; the new record only fills fields the row lacks.
    merge_duplicate(row.dataset, std::move(record));
    for (std::size_t i = 0; i < keys.size(); ++i) add_key_entry(row.keys, point(entries[i], std::move(keys[i]), target));
  }

  // Rvalue-qualified because it moves every dataset out; absorbed, empty slots are skipped.
  std::vector<MergedResult> finish() && {
    std::vector<MergedResult> results;
    results.reserve(rows_.size());
    for (auto& slot : rows_) {
      if (!slot) continue;
      MergedResult result;
      result.score = rrf_score(slot->hits);
      result.sources.reserve(slot->hits.size());
      for (const auto& hit : slot->hits) result.sources.emplace_back(hit.source);
      result.dataset = std::move(slot->dataset);
      results.push_back(std::move(result));
    }
    return results;
  }

 private:
  // Maps `key` to `position`, adding it when `entry` (its lookup) found nothing.
  KeyEntry* point(KeyEntry* entry, std::string&& key, std::size_t position) {
    // try_emplace runs only when the lookup missed; either way the entry ends up pointing at
    // `position`, so an existing key moves to this row.
    if (entry == nullptr) entry = &*key_map_.try_emplace(std::move(key), position).first;
    entry->second = position;
    return entry;
  }

  void absorb(std::size_t target, std::size_t absorbed) {
    // The slot is emptied, not erased, so the positions held in key_map_ stay valid.
    MergeRow row = std::move(*rows_[absorbed]);
    rows_[absorbed].reset();
    MergeRow& into = *rows_[target];
    // Keys are re-pointed before merging, so none is left pointing at the emptied slot.
    for (KeyEntry* entry : row.keys) entry->second = target;
    for (const auto& hit : row.hits) add_hit(into.hits, hit);
    merge_duplicate(into.dataset, std::move(row.dataset));
    for (KeyEntry* entry : row.keys) add_key_entry(into.keys, entry);
  }

  std::vector<std::optional<MergeRow>> rows_;
  std::unordered_map<std::string, std::size_t> key_map_;
};

}  // namespace

std::string normalize_title(std::string_view text) {
  std::string out;
  append_normalized_title(out, text);
  return out;
}

std::optional<std::string> url_normal_form(std::string_view rest) {
  std::string form;
  if (!append_url_normal_form(form, rest)) return std::nullopt;
  return form;
}

// Key order is the doi field, the url, the aliases, then title with publisher. "The Big Data Set"
// with publisher "ACME Org" gives "title:the big data set|acme org"; the title "Data" (4 bytes)
// gives no title key.
std::vector<std::string> dedup_keys(const Dataset& record) {
  std::vector<std::string> keys;
  keys.reserve(3 + record.aliases.size());
  if (record.doi) {
    if (auto doi = normalize_doi(*record.doi)) add_key(keys, "doi:" + *doi);
  }
  if (auto key = link_key(record.url)) add_key(keys, std::move(*key));
  for (const auto& alias : record.aliases)
    if (auto key = link_key(alias)) add_key(keys, std::move(*key));
  if (record.publisher) {
    constexpr std::string_view prefix = "title:";
    std::string key;
    key.reserve(prefix.size() + 1 + record.title.size() + record.publisher->size());
    key.append(prefix);
    append_normalized_title(key, record.title);
    if (key.size() - prefix.size() >= MIN_TITLE_KEY_BYTES) {
      key.push_back('|');
      append_normalized_title(key, *record.publisher);
      add_key(keys, std::move(key));
    }
  }
  return keys;
}

void merge_duplicate(Dataset& kept, Dataset&& duplicate) {
  // Only absent fields are filled; title, url and aliases always stay as they are in `kept`.
  if (!kept.description) kept.description = std::move(duplicate.description);
  if (!kept.publisher) kept.publisher = std::move(duplicate.publisher);
  if (!kept.doi) kept.doi = std::move(duplicate.doi);
  if (!kept.license) kept.license = std::move(duplicate.license);
  if (!kept.updated) kept.updated = std::move(duplicate.updated);
  if (!kept.size_bytes) kept.size_bytes = duplicate.size_bytes;
}

std::vector<MergedResult> merge_results(std::vector<SourceAnswer> answers) {
  std::size_t record_count = 0;
  // Summing record counts lets Merger reserve its row and key storage once.
  for (const auto& answer : answers) record_count += answer.second.size();
  Merger merger(record_count);
  for (auto& [source, records] : answers) {
    // Ranks are 0-based positions within each answer. Answers are taken in order, so an earlier
    // answer's record founds a row and gives it its title and URL.
    for (std::size_t rank = 0; rank < records.size(); ++rank) merger.add(source, rank, std::move(records[rank]));
  }
  return rank_results(std::move(merger).finish());
}

}  // namespace vlk
