// Warming one catalog for `cache warm`: the row's listing is downloaded
// (sources/ask.hpp) and stored whole in the cache.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "output/progress.hpp"
#include "sources/registry.hpp"

namespace vlk {

// Why one catalog of `cache warm` was not warmed: the display text of its
// download's FetchError, or of the failure to store what it downloaded.
struct WarmFailure {
  std::string text;
  bool operator==(const WarmFailure&) const = default;
};

// Records stored (0 for a live row, which is neither asked nor stored).
using WarmOutcome = std::expected<std::uint64_t, WarmFailure>;

// Downloads the row's catalog and stores it in "catalogs" under the row's id,
// stamped now, which also ends the row's outage (cache_store_catalog). A catalog that downloads but cannot be written is a failure:
// the next search would otherwise hand the same download on again while
// told that all went well. Nothing is stored after a failure, so an older
// catalog stays usable. Advances `bar` by one in every case.
WarmOutcome warm_catalog_job(const SourceSpec& row, const AdapterCtx& ctx, ProgressBar bar);

}  // namespace vlk
