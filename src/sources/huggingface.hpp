// The Hugging Face Hub adapter. The Hub's dataset search matches one word
// well and a phrase badly, so the query is split into its search words, up to
// four of them (longest first) are asked at the same time on worker threads,
// and the pooled answers are matched against the whole query here: an entry
// must begin words with enough of the query's tokens, and the survivors are
// ordered by how many tokens they cover, then downloads, then title.
//
// Every worker is joined before the call returns. A worker that cannot be
// started, or whose request throws, counts as Shape "the adapter crashed" for
// its word; the first failing word in asked order fails the whole search, so
// a search returns all of its words' results or none. Nothing is thrown out
// of `search_huggingface`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"
#include "net/fetch_error.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "sources/adapter_support.hpp"

namespace vlk {

// The Hub API and the site that serves the dataset pages.
inline constexpr std::string_view HUGGINGFACE_API_BASE = "https://huggingface.co";
inline constexpr std::string_view HUGGINGFACE_SITE = "https://huggingface.co";

inline constexpr std::size_t HUGGINGFACE_MAX_ASKED_WORDS = 4;
// Entries asked per word when the query has two or more tokens: the Hub's
// order is by downloads, so a deep page is needed for the local match.
inline constexpr std::uint64_t HUGGINGFACE_POOL_PAGE_SIZE = 1000;
// Only this many token patterns are tested per entry (one bit each).
inline constexpr std::size_t HUGGINGFACE_MAX_PATTERNS = 64;

inline constexpr std::string_view HUGGINGFACE_NOT_A_LIST = "expected a list of datasets";

// ---- Words and requests -------------------------------------------------------

// The distinct tokens in order of first appearance; two or more are stably
// sorted by byte length, longest first, and cut to four.
std::vector<std::string> huggingface_asked_words(const std::vector<std::string>& tokens);

// The page size for every word: 1000 for two or more tokens, else the
// per-source count unchanged.
std::uint64_t huggingface_page_size(std::size_t token_count, std::uint64_t per_source);

// GET /api/datasets: search, sort=downloads, limit, then the six expand[]
// pairs; the HF_TOKEN credential as Authorization (and credentialed) when the
// run has one.
Request huggingface_request(const AdapterCtx& ctx, std::string_view word, std::uint64_t page_size);

// ---- Workers -------------------------------------------------------------------

// One word's outcome; nothing when its worker could not start or threw.
using HuggingfaceOutcome = std::optional<JsonOrError>;
// What a worker runs for its word.
using HuggingfaceFetch = std::function<JsonOrError(const std::string& word)>;
// How a worker thread is started; the standard one is `std::thread(body)`.
// Replaceable so that a thread that cannot start can be shown.
using HuggingfaceLaunch = std::function<std::thread(std::function<void()> body)>;

std::thread huggingface_launch_thread(std::function<void()> body);

// Starts one worker per word (all before waiting for any), joins them in word
// order and gives their outcomes in that order. Never throws beyond
// allocation failure of the result itself.
std::vector<HuggingfaceOutcome> huggingface_run_workers(const std::vector<std::string>& words,
                                                        const HuggingfaceFetch& fetch,
                                                        const HuggingfaceLaunch& launch = huggingface_launch_thread);

// The first failure in word order (a missing outcome as Shape "the adapter
// crashed"), else the pooled result of the answers.
DatasetsOrError huggingface_combine(const std::vector<std::string>& tokens, std::uint64_t per_source,
                                    std::vector<HuggingfaceOutcome> outcomes);

// ---- Pooling, matching and order -------------------------------------------------

// max(2, ceil(token_count / 2)).
std::uint64_t huggingface_match_threshold(std::size_t token_count);

// The normal form of the entry's id, "/description" and string tags.
std::string huggingface_match_text(const nlohmann::json& entry, std::string_view id);

// How many of the first 64 patterns occur in the normal-form text.
std::uint64_t huggingface_match_count(std::string_view normal_text, std::span<const std::string> patterns);

// The raw description made readable: cut before the "see the full
// description" marker, lines that start with two tabs dropped, the rest
// joined with spaces.
std::string huggingface_description_text(std::string_view raw);

// One Hub entry as a finished record, or nothing when finish refuses it.
std::optional<Dataset> huggingface_to_dataset(const nlohmann::json& entry, std::string_view id);

// Pools the answers (asked-word order), drops repeated ids, keeps for two or
// more tokens only entries that reach the threshold, orders them and keeps
// `per_source`. An answer that is not an array fails the whole call.
DatasetsOrError huggingface_pool_answers(const std::vector<std::string>& tokens, std::uint64_t per_source,
                                         std::span<const nlohmann::json> answers);

// The registry's entry point: the records for `query`, at most `per_source`.
DatasetsOrError search_huggingface(const AdapterCtx& ctx, std::string_view query, std::uint64_t per_source);

}  // namespace vlk
