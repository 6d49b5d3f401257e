#include "sources/huggingface.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <unordered_set>
#include <utility>

#include "lib/query_words.hpp"
#include "lib/json_read.hpp"
#include "lib/text.hpp"
#include "net/send.hpp"

namespace vlk {

namespace {

using nlohmann::json;

// The Hub leaves out these fields of a listed dataset unless asked for them.
constexpr std::array<std::string_view, 6> EXPANDED_FIELDS = {"author",       "description", "downloads",
                                                             "lastModified", "mainSize",    "tags"};

// The Hub cuts long dataset cards and appends this pointer to the full card.
constexpr std::string_view FULL_DESCRIPTION_MARKER = " See the full description on the dataset page:";
// Card lines indented by two tabs are layout residue (tables, nested lists).
constexpr std::string_view LAYOUT_LINE_PREFIX = "\t\t";

constexpr std::string_view DOI_TAG = "doi:";
constexpr std::string_view LICENSE_TAG = "license:";

// One worker's word, its fetch and its outcome. Shared with the worker so
// that a worker which could not be joined still owns everything it touches.
struct WorkerSlot {
  std::string word;
  HuggingfaceFetch fetch;
  HuggingfaceOutcome outcome;
};

// A fetch that throws leaves no outcome, which reads as crashed.
void run_worker(WorkerSlot& slot) noexcept {
  slot.outcome = guard_crash([&] { return HuggingfaceOutcome(slot.fetch(slot.word)); },
                             [] { return HuggingfaceOutcome(); });
}

// Whether the worker ended and its outcome may be read. One that cannot be
// waited for is let go; its slot stays alive through the worker's own share.
bool join_worker(std::thread& thread) noexcept {
  if (!thread.joinable()) return false;
  try {
    thread.join();
    return true;
  } catch (...) {
  }
  try {
    thread.detach();
  } catch (...) {
  }
  return false;
}

struct MatchedRecord {
  std::uint64_t match_count;
  Dataset record;
};

// More matched tokens first, then more downloads (none last), then title.
bool candidate_before(const MatchedRecord& a, const MatchedRecord& b) {
  if (a.match_count != b.match_count) return a.match_count > b.match_count;
  const auto& pa = a.record.popularity;
  const auto& pb = b.record.popularity;
  if (pa.has_value() != pb.has_value()) return pa.has_value();
  if (pa && *pa != *pb) return *pa > *pb;
  return a.record.title < b.record.title;
}

const json::array_t* string_tags(const json& entry) {
  const json* tags = json_find(entry, "/tags");
  if (tags == nullptr || !tags->is_array()) return nullptr;
  return &tags->get_ref<const json::array_t&>();
}

// The rest of the first string tag that begins with `prefix`.
std::optional<std::string_view> first_tag_value(const json::array_t* tags, std::string_view prefix) {
  if (tags == nullptr) return std::nullopt;
  for (const json& tag : *tags) {
    if (!tag.is_string()) continue;
    const std::string_view text = tag.get_ref<const std::string&>();
    if (text.starts_with(prefix)) return text.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

// ---- Words and requests -------------------------------------------------------

std::vector<std::string> huggingface_asked_words(const std::vector<std::string>& tokens) {
  std::vector<std::string> words;
  for (const auto& token : tokens) {
    if (std::find(words.begin(), words.end(), token) == words.end()) words.push_back(token);
  }
  if (words.size() >= 2) {
    std::stable_sort(words.begin(), words.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    if (words.size() > HUGGINGFACE_MAX_ASKED_WORDS) words.resize(HUGGINGFACE_MAX_ASKED_WORDS);
  }
  return words;
}

std::uint64_t huggingface_page_size(std::size_t token_count, std::uint64_t per_source) {
  return token_count >= 2 ? HUGGINGFACE_POOL_PAGE_SIZE : per_source;
}

Request huggingface_request(const AdapterCtx& ctx, std::string_view word, std::uint64_t page_size) {
  Request request = Request::from_default(ctx.agent, std::string(HUGGINGFACE_API_BASE) + "/api/datasets")
                        .query("search", word)
                        .query("sort", "downloads")
                        .query_u64("limit", page_size);
  for (std::string_view field : EXPANDED_FIELDS) request.query("expand[]", field);
  // The token is optional: anonymous requests work, with a lower rate limit.
  return authorized_when_keyed(std::move(request), ctx, KeySlot::Huggingface);
}

// ---- Workers -------------------------------------------------------------------

std::thread huggingface_launch_thread(std::function<void()> body) { return std::thread(std::move(body)); }

std::vector<HuggingfaceOutcome> huggingface_run_workers(const std::vector<std::string>& words,
                                                        const HuggingfaceFetch& fetch,
                                                        const HuggingfaceLaunch& launch) {
  // Everything that may fail to allocate is set up before the first thread
  // starts: between the first start and the last join nothing may throw, or
  // a joinable thread would be destroyed.
  std::vector<std::shared_ptr<WorkerSlot>> slots;
  slots.reserve(words.size());
  for (const auto& word : words) slots.push_back(std::make_shared<WorkerSlot>(WorkerSlot{word, fetch, std::nullopt}));
  std::vector<HuggingfaceOutcome> outcomes(words.size());
  std::vector<std::thread> threads;
  threads.reserve(words.size());

  for (const auto& slot : slots) {
    try {
      threads.push_back(launch([slot] { run_worker(*slot); }));
    } catch (...) {
      // The word without a worker keeps no outcome and reads as crashed; the
      // rest would only be dropped with it, so none is started.
      break;
    }
  }
  for (std::size_t i = 0; i < threads.size(); ++i) {
    if (join_worker(threads[i])) outcomes[i] = std::move(slots[i]->outcome);
  }
  return outcomes;
}

DatasetsOrError huggingface_combine(const std::vector<std::string>& tokens, std::uint64_t per_source,
                                    std::vector<HuggingfaceOutcome> outcomes) {
  // Failures are looked at before any answer is read, so that a failed
  // request wins over another word's answer of the wrong form.
  for (const auto& outcome : outcomes) {
    if (!outcome) return std::unexpected(FetchError::crashed());
    if (!outcome->has_value()) return std::unexpected(outcome->error());
  }
  std::vector<json> answers;
  answers.reserve(outcomes.size());
  for (auto& outcome : outcomes) answers.push_back(std::move(**outcome));
  return huggingface_pool_answers(tokens, per_source, answers);
}

// ---- Pooling, matching and order -------------------------------------------------

std::uint64_t huggingface_match_threshold(std::size_t token_count) {
  const std::uint64_t half = (static_cast<std::uint64_t>(token_count) + 1) / 2;
  return std::max<std::uint64_t>(2, half);
}

std::string huggingface_match_text(const json& entry, std::string_view id) {
  // The normal form of "a b" is the normal form of "a" followed by that of
  // "b", so the parts are appended one by one instead of being joined.
  std::string text;
  append_normal_form(id, text);
  if (auto description = json_str(entry, "/description")) append_normal_form(*description, text);
  if (const json::array_t* tags = string_tags(entry)) {
    for (const json& tag : *tags) {
      if (tag.is_string()) append_normal_form(tag.get_ref<const std::string&>(), text);
    }
  }
  return text;
}

std::uint64_t huggingface_match_count(std::string_view normal_text, std::span<const std::string> patterns) {
  std::uint64_t hits = 0;
  const std::size_t tested = std::min(patterns.size(), HUGGINGFACE_MAX_PATTERNS);
  for (std::size_t i = 0; i < tested; ++i) {
    if (normal_text.find(patterns[i]) != std::string_view::npos) hits |= std::uint64_t{1} << i;
  }
  return static_cast<std::uint64_t>(std::popcount(hits));
}

std::string huggingface_description_text(std::string_view raw) {
  if (const std::size_t cut = raw.find(FULL_DESCRIPTION_MARKER); cut != std::string_view::npos) {
    raw = raw.substr(0, cut);
  }
  std::string joined;
  bool first = true;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = raw.find('\n', start);
    std::string_view line = raw.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with(LAYOUT_LINE_PREFIX)) {
      if (!first) joined.push_back(' ');
      joined.append(line);
      first = false;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return joined;
}

std::optional<Dataset> huggingface_to_dataset(const json& entry, std::string_view id) {
  std::string page(HUGGINGFACE_SITE);
  page.append("/datasets/").append(id);
  Dataset record = Dataset::new_(id, page);

  if (const json* description = json_find(entry, "/description"); description != nullptr && description->is_string()) {
    record = std::move(record).with_description(huggingface_description_text(description->get_ref<const std::string&>()));
  }
  record.publisher = json_str(entry, "/author");
  const json::array_t* tags = string_tags(entry);
  if (auto doi = first_tag_value(tags, DOI_TAG)) record.doi = normalize_doi(*doi);
  // Kept as the Hub spells it, but without control characters, which would
  // otherwise reach the terminal.
  if (auto license = first_tag_value(tags, LICENSE_TAG)) record.license = sanitize_text(*license);
  record.updated = normalize_date(json_str(entry, "/lastModified"));
  record.size_bytes = json_u64(entry, "/mainSize");
  record.popularity = json_u64(entry, "/downloads");
  return Dataset::finish(std::move(record));
}

DatasetsOrError huggingface_pool_answers(const std::vector<std::string>& tokens, std::uint64_t per_source,
                                         std::span<const json> answers) {
  const bool matching = tokens.size() >= 2;
  const std::vector<std::string> patterns = word_prefix_patterns(tokens);
  const std::uint64_t threshold = huggingface_match_threshold(tokens.size());

  std::unordered_set<std::string> seen_ids;
  std::vector<MatchedRecord> candidates;
  for (const json& answer : answers) {
    if (!answer.is_array()) return std::unexpected(FetchError::shape(std::string(HUGGINGFACE_NOT_A_LIST)));
    for (const json& entry : answer.get_ref<const json::array_t&>()) {
      auto id = json_str(entry, "/id");
      if (!id) continue;
      // Recorded before the match test: a copy listed under a later word is
      // not given a second chance.
      if (!seen_ids.insert(*id).second) continue;
      std::uint64_t match_count = 0;
      if (matching) {
        match_count = huggingface_match_count(huggingface_match_text(entry, *id), patterns);
        if (match_count < threshold) continue;
      }
      if (auto record = huggingface_to_dataset(entry, *id)) candidates.push_back({match_count, std::move(*record)});
    }
  }

  // A single word keeps the Hub's own order by downloads.
  if (matching) std::stable_sort(candidates.begin(), candidates.end(), candidate_before);

  std::vector<Dataset> records;
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(per_source, candidates.size()));
  records.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) records.push_back(std::move(candidates[i].record));
  return records;
}

// ---- Entry point ---------------------------------------------------------------

DatasetsOrError search_huggingface(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source) {
  const std::vector<std::string> tokens = query_tokens(query);
  if (tokens.empty()) return std::vector<Dataset>{};
  const std::uint64_t page_size = huggingface_page_size(tokens.size(), per_source);
  // The workers get their own copy of the context: it only refers to
  // run-wide objects, so a worker never points into this call's frame.
  const HuggingfaceFetch fetch = [ctx, page_size](const std::string& word) {
    return get_json(huggingface_request(ctx, word, page_size));
  };
  return huggingface_combine(tokens, per_source, huggingface_run_workers(huggingface_asked_words(tokens), fetch));
}

}  // namespace vlk
