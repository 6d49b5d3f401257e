#include "find/catalog/catalog_search.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <unistd.h>

#include "build_info.hpp"
#include "cache/entry_stream.hpp"
#include "find/query_text.hpp"
#include "lib/file_read.hpp"

namespace vlk {
namespace {

struct Candidate {
  std::uint32_t score = 0;
  std::uint64_t index = 0;
  Dataset record;
};

// The order of search_catalog: score, then shorter title, then position.
bool better(const Candidate& a, const Candidate& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.record.title.size() != b.record.title.size()) return a.record.title.size() < b.record.title.size();
  return a.index < b.index;
}

// The best `limit` candidates of one part of the file, as a heap whose front
// is the worst of them.
class BestHits {
 public:
  BestHits() = default;
  BestHits(const std::vector<std::string>* patterns, const std::string* phrase, std::uint64_t limit)
      : patterns_(patterns), phrase_(phrase), limit_(limit) {}

  void offer(std::uint64_t index, Dataset&& record) {
    if (limit_ == 0 || patterns_->empty()) return;
    const auto scored = score_catalog_records(std::span<const Dataset>(&record, 1), *patterns_, *phrase_);
    if (scored.empty()) return;
    Candidate candidate{scored.front().score, index, std::move(record)};
    if (heap_.size() == limit_) {
      if (!better(candidate, heap_.front())) return;
      std::pop_heap(heap_.begin(), heap_.end(), better);
      heap_.back() = std::move(candidate);
    } else {
      heap_.push_back(std::move(candidate));
    }
    std::push_heap(heap_.begin(), heap_.end(), better);
  }

  std::vector<Candidate>& candidates() { return heap_; }

 private:
  const std::vector<std::string>* patterns_ = nullptr;
  const std::string* phrase_ = nullptr;
  std::uint64_t limit_ = 0;
  std::vector<Candidate> heap_;
};

}  // namespace

std::optional<CatalogHits> search_cached_catalog(const std::filesystem::path& cache_dir, std::string_view source_id,
                                                 std::uint64_t ttl_s, std::string_view query,
                                                 std::uint64_t per_source, std::uint64_t now_s) {
  const auto path = cache_entry_path(cache_dir, CacheNamespace::Catalogs, source_id);
  if (!path) return std::nullopt;
  const auto text = read_regular_file(*path);
  if (!text) return std::nullopt;

  const std::vector<std::string> tokens = query_tokens(query);
  const std::vector<std::string> patterns = word_prefix_patterns(tokens);
  const std::string phrase = query_phrase(tokens);
  std::vector<BestHits> parts(default_entry_stream_parts(), BestHits(&patterns, &phrase, per_source));
  const auto head = stream_datasets_entry(
      *text, [&parts](std::size_t part, std::uint64_t index, Dataset&& record) {
        parts[part].offer(index, std::move(record));
      },
      EntryStreamOptions{.max_parts = parts.size()});
  if (!head) {
    // Not a catalog, and it never will be: the next search downloads anew.
    ::unlink(path->c_str());
    return std::nullopt;
  }

  std::vector<Candidate> all;
  for (BestHits& part : parts)
    std::move(part.candidates().begin(), part.candidates().end(), std::back_inserter(all));
  std::sort(all.begin(), all.end(), better);
  if (all.size() > per_source) all.resize(per_source);

  CatalogHits result;
  result.hits.reserve(all.size());
  for (Candidate& candidate : all) result.hits.push_back(std::move(candidate.record));
  result.stale = entry_is_stale(head->version, head->stored, ttl_s, now_s);
  return result;
}

}  // namespace vlk
