/*
 * Backs `cache clear`: counts the cache, removes each namespace directory unless this is a dry
 * run, and reports the count as a status line or as a JSON document.
 */
#include "cache_cmd/cache_clear.hpp"

#include <system_error>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cache/atomic_write.hpp"
#include "cache/namespace.hpp"
#include "cache_cmd/cache_info.hpp"
#include "lib/human_size.hpp"
#include "output/json_print.hpp"
#include "output/status.hpp"

namespace vlk {

namespace fs = std::filesystem;

Status cache_clear(const fs::path& cache_dir) {
  for (CacheNamespace ns : ALL_CACHE_NAMESPACES) {
    const fs::path dir = cache_dir / namespace_dir(ns);
    std::error_code error;
    // symlink_status does not follow a link, and remove_all removes a symlink itself rather than
    // its target, so a namespace that is a link loses only the link.
    const auto status = fs::symlink_status(dir, error);
    // A missing namespace is skipped; any other failure, or a failed removal, stops the clear and
    // leaves the later namespaces in place.
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(Error(error.message()));
    if (!fs::exists(status)) continue;
    fs::remove_all(dir, error);
    if (error) return std::unexpected(Error(error.message()));
  }
  // Only an empty directory goes; whatever else is there keeps it.
  ::rmdir(cache_dir.c_str());
  return {};
}

Status run_cache_clear(const fs::path& cache_dir, bool dry_run, bool json, ColorChoice color) {
  // Counted before clearing, so the report gives what was removed, and with a dry run what would
  // be.
  const CacheCount count = count_cache(cache_dir);
  if (!dry_run) {
    if (auto cleared = cache_clear(cache_dir); !cleared) {
      return std::unexpected(std::move(cleared.error())
                                 .context(fmt::format("cannot remove {}\n  Try:   check that you can write to it",
                                                      display_path(cache_dir))));
    }
  }
  if (json) {
    nlohmann::json document = {
        {"bytes", count.bytes},
        {"dry_run", dry_run},
        {"files", count.files},
        {"path", display_path(cache_dir)},
        {"schema", "velkaris-cache-clear/1"},
    };
    return print_json(color, document);
  }
  status_ok(fmt::format("{} {} ({} files, {})", dry_run ? "would clear" : "cleared", display_path(cache_dir),
                        count.files, human_size(count.bytes)));
  return {};
}

}  // namespace vlk
