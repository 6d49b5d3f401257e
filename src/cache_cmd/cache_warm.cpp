/*
 * Carries out `cache warm`: picks the catalog rows, probes the cache, runs one download thread per
 * row, then records each outcome in the failure and warming namespaces, evicts, and reports.
 * warm_catalogs produces the reports, and report_warm prints them and turns any failures into the
 * command's error. A dry run builds Planned reports and goes straight to report_warm. Outcomes
 * stay in row order throughout, so the reports line up with the selected rows.
 */
#include "cache_cmd/cache_warm.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cache/atomic_write.hpp"
#include "cache/eviction.hpp"
#include "cache/store.hpp"
#include "net/fetch_error.hpp"
#include "output/color.hpp"
#include "output/json_print.hpp"
#include "output/progress.hpp"
#include "output/status.hpp"
#include "lib/overloaded.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;


// Wraps the cause with a message naming the cache path and a way out.
Error unwritable_cache(Error cause, const fs::path& cache_dir) {
  return std::move(cause).context(fmt::format(
      "cannot write the cache at {}\n  Try:   check its permissions, or pick another with --cache-dir",
      display_path(cache_dir)));
}

Status probe_cache(const fs::path& cache_dir) {
  if (auto probed = cache_probe_writable(cache_dir); !probed)
    return std::unexpected(unwritable_cache(std::move(probed.error()), cache_dir));
  return {};
}

WarmFailure crashed() { return WarmFailure{FetchError::crashed().fmt()}; }

// Runs every job at once and gives their outcomes in row order.
std::vector<WarmOutcome> run_warm_jobs(const AdapterCtx& adapter_ctx, const std::vector<const SourceSpec*>& rows,
                                       const ProgressBar& bar) {
  // Each slot starts as the crashed failure. Slot i is written only by thread i and is read only
  // after every join, so no lock is needed.
  std::vector<WarmOutcome> outcomes(rows.size(), std::unexpected(crashed()));
  std::vector<std::thread> threads;
  threads.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    try {
      // The lambda captures rows, outcomes and the context by reference; they outlive the threads
      // because every thread is joined before return.
      threads.emplace_back([&, i] {
        outcomes[i] = guard_crash([&] { return warm_catalog_job(*rows[i], adapter_ctx, bar); },
                                  [] { return WarmOutcome(std::unexpected(crashed())); });
      });
    } catch (const std::exception&) {
      // A thread that cannot be started (std::thread throws system_error) fails only its own row;
      // the other downloads go on.
      outcomes[i] = std::unexpected(WarmFailure{"could not start a download thread"});
      // A default-constructed thread is not joinable, so the join loop passes over it.
      threads.emplace_back();
    }
  }
  for (std::thread& thread : threads)
    if (thread.joinable()) thread.join();
  return outcomes;
}

void remove_failure_record(const fs::path& cache_dir, std::string_view id) {
  cache_remove(cache_dir, CacheNamespace::Failures, id);
}

void write_failure_record(const fs::path& cache_dir, std::string_view id, std::string_view text) {
  cache_put_failure(cache_dir, id, unix_now_s(), text);
}

// Builds the velkaris-cache-warm/1 document: one object per report, in report order, with
// "entries" as the count (null when only planned) or "error" with the failure text.
nlohmann::json warm_document(const std::vector<WarmReport>& reports, bool dry_run) {
  nlohmann::json catalogs = nlohmann::json::array();
  for (const WarmReport& report : reports) {
    nlohmann::json entry = {{"id", report.row->id}};
    std::visit(Overloaded{
                   [&](std::uint64_t count) { entry["entries"] = count; },
                   [&](const WarmFailure& failure) { entry["error"] = failure.text; },
                   [&](const Planned&) { entry["entries"] = nullptr; },
               },
               report.outcome);
    catalogs.push_back(std::move(entry));
  }
  return {{"catalogs", std::move(catalogs)}, {"dry_run", dry_run}, {"schema", "velkaris-cache-warm/1"}};
}

Status print_warm_lines(const std::vector<WarmReport>& reports, ColorChoice color) {
  const ColorWriter out = color_writer(StdStream::Stdout, color);
  for (const WarmReport& report : reports) {
    Status written;
    // A failure goes through warn instead of stdout, so `written` keeps its default success and
    // the loop goes on.
    std::visit(Overloaded{
                   [&](std::uint64_t count) { written = out.write(fmt::format("{:<22} {} entries\n", report.row->id, count)); },
                   [&](const WarmFailure& failure) { warn(fmt::format("{}: {}", report.row->id, failure.text)); },
                   [&](const Planned&) { written = out.write(fmt::format("{:<22} would download\n", report.row->id)); },
               },
               report.outcome);
    if (!written) return written;
  }
  return {};
}

}  // namespace

std::vector<const SourceSpec*> select_warm_catalogs(const std::vector<std::string>& only) {
  std::vector<const SourceSpec*> rows;
  // Iterating the registry rather than `only` keeps registry order and lists each row once, even
  // when an id is repeated; ids that name no catalog source are passed over.
  for (const SourceSpec& row : SOURCE_REGISTRY) {
    if (!is_catalog_source(row)) continue;
    if (!only.empty() && std::find(only.begin(), only.end(), row.id) == only.end()) continue;
    rows.push_back(&row);
  }
  return rows;
}

std::string catalog_count_phrase(std::size_t count) {
  return count == 1 ? std::string("1 catalog") : fmt::format("{} catalogs", count);
}

Error partial_warm_error(const std::vector<std::string_view>& failed, std::size_t total) {
  // For example, two failures out of five give "2 of 5 catalogs failed to download: a, b".
  return Error(fmt::format(
      "{} of {} failed to download: {}\n  Try:   run `velkaris cache warm` again later; searches still use what did "
      "download",
      failed.size(), catalog_count_phrase(total), fmt::join(failed, ", ")));
}

Result<std::vector<WarmReport>> warm_catalogs(const Context& ctx, const std::vector<const SourceSpec*>& rows) {
  // The probe runs before any download, so an unwritable cache fails the run without spending a
  // request.
  if (auto probed = probe_cache(ctx.cache_dir); !probed) return std::unexpected(std::move(probed.error()));
  status_stage(fmt::format("downloading {}", catalog_count_phrase(rows.size())));
  const ProgressBar bar = new_progress_bar(rows.size(), "catalogs");
  const AdapterCtx adapter_ctx{ctx.agent, ctx.credentials, ctx.cache_dir, ctx.stop, true};
  std::vector<WarmOutcome> outcomes = run_warm_jobs(adapter_ctx, rows, bar);
  bar.finish_and_clear();

  std::vector<WarmReport> reports;
  reports.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view id = rows[i]->id;
    WarmReport& report = reports.emplace_back();
    report.row = rows[i];
    if (outcomes[i]) {
      // Record and marker updates happen here, after all threads have joined, one row at a time,
      // so these calls never overlap within this process.
      remove_failure_record(ctx.cache_dir, id);
      clear_warming(ctx.cache_dir, id);
      report.outcome.emplace<std::uint64_t>(*outcomes[i]);
    } else {
      write_failure_record(ctx.cache_dir, id, outcomes[i].error().text);
      report.outcome.emplace<WarmFailure>(std::move(outcomes[i].error()));
    }
  }
  // Eviction runs once after every catalog is stored, so it sees every newly stored catalog.
  evict_cache(ctx.cache_dir);
  return reports;
}

Status report_warm(const std::vector<WarmReport>& reports, bool dry_run, bool json, ColorChoice color) {
  if (json) {
    if (auto printed = print_json(color, warm_document(reports, dry_run)); !printed) return printed;
  } else if (auto printed = print_warm_lines(reports, color); !printed) {
    return printed;
  }
  std::vector<std::string_view> failed;
  for (const WarmReport& report : reports)
    if (std::holds_alternative<WarmFailure>(report.outcome)) failed.push_back(report.row->id);
  // Failures are counted only after everything is printed, so a partial run still shows every
  // catalog before it fails.
  if (!failed.empty()) return std::unexpected(partial_warm_error(failed, reports.size()));
  // A dry run has only Planned outcomes, so it never fails here and prints no completion line.
  if (!dry_run) status_ok(fmt::format("{} downloaded", catalog_count_phrase(reports.size())));
  return {};
}

Status cache_warm(bool json, ColorChoice color, const std::vector<std::string>& only, bool dry_run) {
  const std::vector<const SourceSpec*> rows = select_warm_catalogs(only);
  // A dry run stops before load_context: it needs no context, probes nothing and writes nothing.
  if (dry_run) {
    std::vector<WarmReport> reports;
    for (const SourceSpec* row : rows) reports.emplace_back().row = row;
    return report_warm(reports, true, json, color);
  }
  auto ctx = load_context();
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  auto reports = warm_catalogs(**ctx, rows);
  if (!reports) return std::unexpected(std::move(reports.error()));
  return report_warm(*reports, false, json, color);
}

}  // namespace vlk
