#include "find/catalog/catalog_search.hpp"

#include <algorithm>
#include <iterator>

#include "cache/entry_stream.hpp"
#include "lib/ascii_case.hpp"
#include "lib/query_words.hpp"
#include "lib/saturating.hpp"

namespace vlk {
namespace {

struct Candidate {
  std::uint32_t score = 0;
  std::uint64_t index = 0;
  Dataset record;
};

// Score descending, then title byte length ascending, then position.
bool better(const Candidate& a, const Candidate& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.record.title.size() != b.record.title.size()) return a.record.title.size() < b.record.title.size();
  return a.index < b.index;
}

// The best `limit` candidates offered to it, as a heap whose front is the
// worst of them. Records are copied or moved in only once they match.
class BestHits {
 public:
  BestHits(std::string_view query, std::uint64_t limit) : scorer_(query), limit_(limit) {}

  template <class Record>
  void offer(std::uint64_t index, Record&& record) {
    if (limit_ == 0) return;
    const auto score = scorer_.score(record);
    if (!score) return;
    if (heap_.size() == limit_) {
      if (!ranks_above_worst(*score, record.title.size(), index)) return;
      std::pop_heap(heap_.begin(), heap_.end(), better);
      heap_.back() = Candidate{*score, index, std::forward<Record>(record)};
    } else {
      heap_.push_back(Candidate{*score, index, std::forward<Record>(record)});
    }
    std::push_heap(heap_.begin(), heap_.end(), better);
  }

  std::vector<Candidate>& candidates() { return heap_; }

 private:
  bool ranks_above_worst(std::uint32_t score, std::size_t title_bytes, std::uint64_t index) const {
    const Candidate& worst = heap_.front();
    if (score != worst.score) return score > worst.score;
    if (title_bytes != worst.record.title.size()) return title_bytes < worst.record.title.size();
    return index < worst.index;
  }

  CatalogScorer scorer_;
  std::uint64_t limit_;
  std::vector<Candidate> heap_;
};

std::vector<Dataset> best_first(std::vector<BestHits>& parts, std::uint64_t per_source) {
  std::vector<Candidate> all;
  for (BestHits& part : parts)
    std::move(part.candidates().begin(), part.candidates().end(), std::back_inserter(all));
  std::sort(all.begin(), all.end(), better);
  if (all.size() > per_source) all.resize(per_source);
  std::vector<Dataset> hits;
  hits.reserve(all.size());
  for (Candidate& candidate : all) hits.push_back(std::move(candidate.record));
  return hits;
}

// Whether `lower_token` (lower-case) occurs in `text` in any ASCII letter case.
bool contains_ignoring_ascii_case(std::string_view text, std::string_view lower_token) {
  if (lower_token.size() > text.size()) return false;
  const char first = lower_token.front();
  const std::size_t last_start = text.size() - lower_token.size();
  for (std::size_t at = 0; at <= last_start; ++at) {
    if (ascii_lower_char(text[at]) == first && equals_ignoring_ascii_case(text.substr(at, lower_token.size()), lower_token))
      return true;
  }
  return false;
}

}  // namespace

bool CatalogScorer::cannot_match(std::string_view title, std::string_view description) const {
  // The normal form of ASCII text is its letters and digits lower-cased
  // between spaces, so a token that begins one of its words occurs in the
  // text itself in some ASCII letter case. Any other text goes through the
  // full Unicode path, where case mapping may change lengths and letters.
  if (!is_ascii(title) || !is_ascii(description)) return false;
  for (const auto& pattern : patterns_) {
    const std::string_view token = std::string_view(pattern).substr(1);
    if (!contains_ignoring_ascii_case(title, token) && !contains_ignoring_ascii_case(description, token)) return true;
  }
  return false;
}

CatalogScorer::CatalogScorer(std::string_view query) {
  const std::vector<std::string> tokens = query_tokens(query);
  patterns_ = word_prefix_patterns(tokens);
  phrase_ = query_phrase(tokens);
}

std::optional<std::uint32_t> CatalogScorer::score(const Dataset& record) {
  if (patterns_.empty()) return std::nullopt;
  const std::string_view description = record.description ? std::string_view(*record.description) : std::string_view();
  if (cannot_match(record.title, description)) return std::nullopt;
  normalize_text(record.title, title_);
  bool description_ready = false;
  std::uint32_t score = 0;
  for (const auto& pattern : patterns_) {
    if (title_.find(pattern) != std::string::npos) {
      score = add_saturating<std::uint32_t>(score, 3);
      continue;
    }
    // Most records match in the title or not at all: the description is
    // normalised only when a token needs it.
    if (!description_ready) {
      normalize_text(description, description_);
      description_ready = true;
    }
    if (description_.find(pattern) == std::string::npos) return std::nullopt;
    score = add_saturating<std::uint32_t>(score, 1);
  }
  if (title_.find(phrase_) != std::string::npos) score = add_saturating<std::uint32_t>(score, 10);
  return score;
}

std::vector<Dataset> search_catalog(std::span<const Dataset> records, std::string_view query, std::uint64_t per_source) {
  std::vector<BestHits> parts;
  parts.emplace_back(query, per_source);
  for (std::size_t i = 0; i < records.size(); ++i) parts.front().offer(i, records[i]);
  return best_first(parts, per_source);
}

std::optional<CatalogHits> search_cached_catalog(const std::filesystem::path& cache_dir, std::string_view source_id,
                                                 std::uint64_t ttl_s, std::string_view query,
                                                 std::uint64_t per_source, std::uint64_t now_s) {
  const auto catalog = map_cache_catalog(cache_dir, source_id);
  if (!catalog) return std::nullopt;

  std::vector<BestHits> parts(default_entry_stream_parts(), BestHits(query, per_source));
  const auto head = stream_datasets_entry(
      catalog->text(), [&parts](std::size_t part, std::uint64_t index, Dataset&& record) {
        parts[part].offer(index, std::move(record));
      },
      EntryStreamOptions{.max_parts = parts.size()});
  if (!head) {
    // Not a catalog, and it never will be: the next search downloads anew.
    discard_cache_entry(cache_dir, CacheNamespace::Catalogs, source_id);
    return std::nullopt;
  }
  return CatalogHits{best_first(parts, per_source), entry_is_stale(head->version, head->stored, ttl_s, now_s)};
}

}  // namespace vlk
