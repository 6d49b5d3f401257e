// `cache warm`: downloads the whole catalog of every selected catalog source
// now, each on a thread of its own, stores each in "catalogs", and records
// per source whether this download failed ("failures"). A source whose
// catalog is stored loses its failure record and its warming marker; one
// that failed keeps its marker, which then ages out. Reports each catalog as
// a line on stdout (failures as warnings) or as the "velkaris-cache-warm/1"
// document, and fails with the count of failed catalogs when any failed.
//
// A search starts this command as its detached background child
// ("--quiet cache warm --source <ids>").
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "find/catalog/catalog_download.hpp"
#include "net/context.hpp"
#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

// The catalog rows in registry order; with `only` not empty, just the rows
// whose id is among them (each once).
std::vector<const SourceSpec*> select_warm_catalogs(const std::vector<std::string>& only);

struct Planned {
  bool operator==(const Planned&) const = default;
};
// One selected catalog: records stored, why it failed, or (dry run) planned.
struct WarmReport {
  const SourceSpec* row = nullptr;
  std::variant<std::uint64_t, WarmFailure, Planned> outcome = Planned{};
};

// "1 catalog", "0 catalogs", "3 catalogs".
std::string catalog_count_phrase(std::size_t count);

// The error of a run in which `failed` of `total` catalogs did not download.
Error partial_warm_error(const std::vector<std::string_view>& failed, std::size_t total);

// Probe, download, store and book-keep the given rows with `ctx`, then prune
// the cache. Fails only when the cache cannot be written.
Result<std::vector<WarmReport>> warm_catalogs(const Context& ctx, const std::vector<const SourceSpec*>& rows);

// Prints the reports and gives the command's result.
Status report_warm(const std::vector<WarmReport>& reports, bool dry_run, bool json, ColorChoice color);

// The command: `only` as given with -s (already split), --dry-run.
Status cache_warm(bool json, ColorChoice color, const std::vector<std::string>& only, bool dry_run);

}  // namespace vlk
