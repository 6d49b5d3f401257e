#include "find/source_job.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cache/store.hpp"
#include "find/answer_key.hpp"
#include "find/catalog/catalog_download.hpp"
#include "find/catalog/catalog_search.hpp"
#include "sources/ask.hpp"
#include "lib/settings.hpp"

namespace vlk {

namespace {

// Failures that say the source itself is down or overloaded make it rest;
// answers about this request (4xx, bad shape, refusals), our own limits and
// the deadline do not.
bool is_outage(const FetchError& error) {
  switch (error.kind()) {
    case FetchError::Kind::Unreachable:
    case FetchError::Kind::Timeout:
    case FetchError::Kind::RateLimited:
    case FetchError::Kind::Blocked:
      return true;
    case FetchError::Kind::Status:
      return error.number() >= 500;
    default:
      return false;
  }
}

void write_outage_marker(const std::filesystem::path& cache_dir, std::string_view id) {
  cache_put_marker(cache_dir, CacheNamespace::Outages, id, unix_now_s());
}

void delete_outage_marker(const std::filesystem::path& cache_dir, std::string_view id) {
  cache_remove(cache_dir, CacheNamespace::Outages, id);
}

// The age of the source's last outage while it still makes the source rest.
std::optional<std::uint64_t> resting_age_s(const Context& ctx, const SearchOptions& options, const SourceSpec& row) {
  if (options.ask_resting) return std::nullopt;
  return cache_marker_age(ctx.cache_dir, CacheNamespace::Outages, row.id);
}

struct Asked {
  DatasetsOrError result;
  bool expired_catalog = false;
  // Set when nothing was asked because the source rests after an outage.
  std::optional<std::uint64_t> resting_s = std::nullopt;
};

Asked not_asked_while_resting(std::uint64_t resting_s) {
  Asked asked;
  asked.resting_s = resting_s;
  return asked;
}

// An expired catalog is still searched; a missing one is downloaded now and
// stored for the next searches. An outage stops that download only: the
// stored catalog answers without a request.
Asked search_local_catalog(const SourceSpec& row, const AdapterCtx& adapter, const SearchOptions& options,
                           std::optional<std::uint64_t> resting_s) {
  // The cached catalog is searched while it streams in, so a large one is
  // never held whole in memory; an expired one still answers.
  if (auto hits = search_cached_catalog(adapter.cache_dir, row.id, CATALOG_TTL_S, options.query, options.per_source))
    return {std::move(hits->hits), hits->stale};
  if (resting_s) return not_asked_while_resting(*resting_s);
  auto fetched = download_listing(row, adapter);
  if (!fetched) return {std::unexpected(std::move(fetched.error()))};
  (void)cache_store_catalog(adapter.cache_dir, row.id, unix_now_s(), *fetched);
  return {search_catalog(*fetched, options.query, options.per_source), false};
}

Asked ask_by_kind(const SourceSpec& row, const AdapterCtx& adapter, const SearchOptions& options,
                  std::optional<std::uint64_t> resting_s) {
  if (is_catalog_source(row)) return search_local_catalog(row, adapter, options, resting_s);
  return {ask_live_source(row, adapter, options.query, options.per_source)};
}

SourceOutcome outcome_of(SourceStatus status, std::vector<Dataset> datasets = {}) {
  SourceOutcome outcome;
  outcome.datasets = std::move(datasets);
  outcome.status = std::move(status);
  return outcome;
}

SourceOutcome crashed_outcome(const SourceSpec& row) {
  SourceOutcome outcome = outcome_of(SourceStatus::failed(FetchError::crashed()));
  outcome.spec = &row;
  return outcome;
}

}  // namespace

SourceOutcome ask_source(const Context& ctx, const SearchOptions& options, const SourceSpec& row, bool refresh) {
  SourceOutcome outcome = [&] {
    if (needs_key(row) && ctx.credentials.find(row.key_slot) == nullptr)
      return outcome_of(SourceStatus::missing_key(row.key_slot));
    const auto resting_s = resting_age_s(ctx, options, row);
    // A catalog source decides after looking at its stored catalog.
    if (resting_s && !is_catalog_source(row)) return outcome_of(SourceStatus::resting(*resting_s));

    const bool answers_cached = uses_answers_cache(row);
    std::string key;
    std::optional<CachedDatasets> fallback;
    if (answers_cached) {
      key = answer_cache_key(row.id, options.query, options.per_source);
      fallback = cache_read_datasets(ctx.cache_dir, CacheNamespace::Queries, key, QUERY_TTL_S);
      if (!refresh && fallback && !fallback->stale)
        return outcome_of(SourceStatus::cached(), std::move(fallback->datasets));
    }

    const AdapterCtx adapter{ctx.agent, ctx.credentials, ctx.cache_dir, ctx.stop, refresh};
    Asked asked = ask_by_kind(row, adapter, options, resting_s);
    if (asked.resting_s) return outcome_of(SourceStatus::resting(*asked.resting_s));

    if (asked.result) {
      if (asked.expired_catalog) return outcome_of(SourceStatus::expired_catalog(), std::move(*asked.result));
      // Offline nothing was really asked, so a success says nothing about an outage.
      if (!OFFLINE.load()) delete_outage_marker(ctx.cache_dir, row.id);
      if (answers_cached) cache_put(ctx.cache_dir, CacheNamespace::Queries, key, unix_now_s(), *asked.result);
      return outcome_of(SourceStatus::ok(), std::move(*asked.result));
    }

    FetchError error = std::move(asked.result.error());
    // After the runner stopped waiting, failures are mostly our own cut.
    if (is_outage(error) && !ctx.stop.load()) write_outage_marker(ctx.cache_dir, row.id);
    if (fallback) return outcome_of(SourceStatus::stale_cache(std::move(error)), std::move(fallback->datasets));
    return outcome_of(SourceStatus::failed(std::move(error)));
  }();
  outcome.spec = &row;
  return outcome;
}

void run_source(SourceJob job) noexcept {
  const auto start = std::chrono::steady_clock::now();
  // A fault in one source's code must cost that source only. Reporting
  // after it throws nothing short of running out of memory.
  SourceOutcome outcome = guard_crash([&] { return ask_source(*job.context, *job.options, *job.spec, job.refresh); },
                                      [&] { return crashed_outcome(*job.spec); });
  outcome.elapsed = std::chrono::steady_clock::now() - start;
  if (outcome.status.kind() != SourceStatus::Kind::MissingKey) job.bar.inc();
  job.results.send(SourceMessage{job.index, std::move(outcome)});
}

}  // namespace vlk
