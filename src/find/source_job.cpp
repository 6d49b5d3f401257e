#include "find/source_job.hpp"

#include <chrono>
#include <filesystem>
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

struct Asked {
  DatasetsOrError result;
  bool expired_catalog = false;
};

// An expired catalog is still searched; a missing one is downloaded now and
// stored for the next searches.
Asked search_local_catalog(const SourceSpec& row, const AdapterCtx& adapter, const SearchOptions& options) {
  // The cached catalog is searched while it streams in, so a large one is
  // never held whole in memory; an expired one still answers.
  if (auto hits = search_cached_catalog(adapter.cache_dir, row.id, CATALOG_TTL_S, options.query, options.per_source))
    return {std::move(hits->hits), hits->stale};
  auto fetched = download_listing(row, adapter);
  if (!fetched) return {std::unexpected(std::move(fetched.error()))};
  cache_put(adapter.cache_dir, CacheNamespace::Catalogs, row.id, unix_now_s(), *fetched);
  return {search_catalog(*fetched, options.query, options.per_source), false};
}

Asked ask_by_kind(const SourceSpec& row, const AdapterCtx& adapter, const SearchOptions& options) {
  if (is_catalog_source(row)) return search_local_catalog(row, adapter, options);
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
    if (!options.ask_resting) {
      if (const auto age_s = cache_marker_age(ctx.cache_dir, CacheNamespace::Outages, row.id))
        return outcome_of(SourceStatus::resting(*age_s));
    }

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
    Asked asked = ask_by_kind(row, adapter, options);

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
