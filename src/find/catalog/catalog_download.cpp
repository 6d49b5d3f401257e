#include "find/catalog/catalog_download.hpp"

#include <fmt/format.h>

#include "cache/store.hpp"
#include "sources/ask.hpp"
#include "lib/text.hpp"

namespace vlk {
namespace {

std::string error_chain_text(const Error& error) {
  std::string text;
  for (const ErrorLink& link : error.links()) {
    if (link.text.empty()) continue;
    if (!text.empty()) text += ": ";
    text += link.text;
  }
  // A cache path may hold any byte; the text ends up on one line of a note.
  return sanitize_string(std::move(text));
}

}  // namespace

WarmOutcome warm_catalog_job(const SourceSpec& row, const AdapterCtx& ctx, ProgressBar bar) {
  auto outcome = [&]() -> WarmOutcome {
    if (!is_catalog_source(row)) return 0;
    auto downloaded = download_listing(row, ctx);
    if (!downloaded) return std::unexpected(WarmFailure{downloaded.error().fmt()});
    const std::vector<Dataset>& records = *downloaded;
    // A catalog that could not be stored is a failure: counted as a success,
    // every later search would find it missing and start the download again.
    if (auto stored = cache_store_catalog(ctx.cache_dir, row.id, unix_now_s(), records);
        !stored) {
      return std::unexpected(WarmFailure{
          fmt::format("downloaded {} record{} but could not store them: {}", records.size(),
                      records.size() == 1 ? "" : "s", error_chain_text(stored.error()))});
    }
    return records.size();
  }();
  bar.inc();
  return outcome;
}

}  // namespace vlk
