#include "find/catalog/catalog_download.hpp"

#include <fmt/format.h>

#include "cache/store.hpp"
#include "find/catalog/sdmx.hpp"
#include "find/catalog/stac.hpp"
#include "lib/text.hpp"

namespace vlk {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

DatasetsOrError never_empty(DatasetsOrError result) {
  if (result && result->empty()) return std::unexpected(FetchError::shape("the catalog came back empty"));
  return result;
}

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

std::optional<DatasetsOrError> download_catalog(const SourceSpec& row, const AdapterCtx& ctx) {
  return std::visit(Overloaded{
                        [&](ListFn list) -> std::optional<DatasetsOrError> { return never_empty(list(ctx)); },
                        [&](const StacCatalog* catalog) -> std::optional<DatasetsOrError> {
                          return never_empty(fetch_stac_catalog(*catalog, ctx));
                        },
                        [&](const SdmxAgency* agency) -> std::optional<DatasetsOrError> {
                          return never_empty(fetch_sdmx_catalog(*agency, ctx));
                        },
                        [](const auto&) -> std::optional<DatasetsOrError> { return std::nullopt; },
                    },
                    row.kind);
}

DatasetsOrError fetch_catalog(const SourceSpec& row, const AdapterCtx& ctx) {
  if (auto result = download_catalog(row, ctx)) return std::move(*result);
  return std::unexpected(FetchError::shape("not a catalog source"));
}

WarmOutcome warm_catalog_job(const SourceSpec& row, const AdapterCtx& ctx, ProgressBar bar) {
  auto outcome = [&]() -> WarmOutcome {
    auto downloaded = download_catalog(row, ctx);
    if (!downloaded) return 0;
    if (!*downloaded) return std::unexpected(WarmFailure{downloaded->error().fmt()});
    const std::vector<Dataset>& records = **downloaded;
    const auto path = cache_entry_path(ctx.cache_dir, CacheNamespace::Catalogs, row.id);
    if (!path) return std::unexpected(WarmFailure{"the catalog cannot be stored under this source id"});
    // A catalog that could not be stored is a failure: counted as a success,
    // every later search would find it missing and start the download again.
    if (auto stored = write_atomic(*path, datasets_entry_json(unix_now_s(), records)); !stored) {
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
