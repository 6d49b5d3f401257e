// The on-disk cache: small envelope files (cache/entry.hpp) at
// <cache dir>/<namespace>/<key>.json. There is no index and no lock: every
// file but the warming marker is put in place by write_atomic, so a reader
// sees a whole old file or a whole new one; a warming marker appears whole
// under an exclusive name, and creating it is the claim of a catalog download.
//
// Keys are used verbatim as file names, so only keys that cannot leave their
// namespace directory are accepted (is_safe_cache_key); the callers pass
// source ids, "<id>-<16 hex digits>" and ".probe".
//
// Every cache file of the program is read, written and removed through this
// module, under one validity rule: a file is usable only when it is a regular
// file no larger than its namespace's cap, valid UTF-8 (checked here, or for
// a mapped catalog by the JSON reader that reads it) and an envelope of the
// expected shape. The answer, catalog and failure readers delete a file that
// can never become usable; the marker readers never delete (a marker is
// someone's claim), they only refuse to read an oversized one.
//
// Nothing here throws or prints: cache_put drops a failed write, and an
// unusable file reads as missing.
//
// "now" is a parameter defaulting to the system clock, so freshness edges
// are testable without waiting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_info.hpp"
#include "cache/atomic_write.hpp"
#include "cache/entry.hpp"
#include "cache/namespace.hpp"
#include "lib/dataset.hpp"
#include "lib/error.hpp"
#include "lib/file_read.hpp"

namespace vlk {

// A marker counts while its age is at most this (that is, under 600 s).
inline constexpr std::uint64_t MARKER_MAX_AGE_S = 599;

// The system clock in whole UNIX seconds; 0 when it reads before 1970.
std::uint64_t unix_now_s();
// now - stored, or 0 when stored lies in the future.
constexpr std::uint64_t entry_age_s(std::uint64_t stored, std::uint64_t now_s) {
  return now_s >= stored ? now_s - stored : 0;
}

// An answer or catalog is stale once its age reaches `ttl_s`, or when another
// version of the program wrote it.
inline bool entry_is_stale(std::string_view version, std::uint64_t stored, std::uint64_t ttl_s, std::uint64_t now_s) {
  return version != PROGRAM_VERSION || entry_age_s(stored, now_s) >= ttl_s;
}

// Non-empty, no '/', no NUL, no "..": such a key names one file inside its
// namespace directory and nothing else.
bool is_safe_cache_key(std::string_view key);

// <cache_dir>/<namespace>/<key>.json; nothing for an unsafe key. Pure.
std::optional<std::filesystem::path> cache_entry_path(const std::filesystem::path& cache_dir,
                                                      CacheNamespace ns, std::string_view key);

// The largest file a namespace reads, far above anything the program writes
// there: a larger file is unusable and is never read into memory.
std::uint64_t cache_file_cap_bytes(CacheNamespace ns);

// The text of a cache file that passed the size and UTF-8 checks; nothing
// when there is no such file. An oversized or non-UTF-8 file is deleted,
// except in the marker namespaces.
std::optional<std::string> read_cache_text(const std::filesystem::path& cache_dir, CacheNamespace ns,
                                           std::string_view key);

// A stored catalog, mapped, for the streaming catalog reader: it passed the
// size check; an oversized file is deleted. Its UTF-8 is left to that reader,
// whose JSON parse checks every byte, so a catalog is passed over once less.
std::optional<MappedFile> map_cache_catalog(const std::filesystem::path& cache_dir, std::string_view source_id);

// Deletes a file whose text read but does not parse as its envelope.
void discard_cache_entry(const std::filesystem::path& cache_dir, CacheNamespace ns, std::string_view key);

// Whether a regular file stands under the key (nothing is read).
bool cache_entry_exists(const std::filesystem::path& cache_dir, CacheNamespace ns, std::string_view key);

// Removes the file of a key; a missing file or any failure is ignored.
void cache_remove(const std::filesystem::path& cache_dir, CacheNamespace ns, std::string_view key);

// Writes a null-valued marker stamped `stored`; a failure is dropped.
void cache_put_marker(const std::filesystem::path& cache_dir, CacheNamespace ns, std::string_view key,
                      std::uint64_t stored);

// Writes a failure record holding `text`; a failure is dropped.
void cache_put_failure(const std::filesystem::path& cache_dir, std::string_view source_id, std::uint64_t stored,
                       std::string_view text);

// Writes the list as an envelope stamped `stored`, or says why it could not.
Status cache_store_datasets(const std::filesystem::path& cache_dir, CacheNamespace ns, std::string_view key,
                            std::uint64_t stored, const std::vector<Dataset>& datasets);

// Stores a source's downloaded catalog in "catalogs", stamped `stored`, or
// says why it could not. A stored catalog also removes the source's outage
// marker: searching it sends no request, and the download that made it
// shows the source answers again.
Status cache_store_catalog(const std::filesystem::path& cache_dir, std::string_view source_id, std::uint64_t stored,
                           const std::vector<Dataset>& datasets);

// Writes the list as an envelope stamped `stored`; a failure is dropped.
void cache_put(const std::filesystem::path& cache_dir, CacheNamespace ns, std::string_view key,
               std::uint64_t stored, const std::vector<Dataset>& datasets);

struct CachedDatasets {
  std::vector<Dataset> datasets;
  // False only for an entry of this program's version younger than the
  // time to live. A stale list is still whole and usable.
  bool stale = false;
};

// Nothing when there is no usable file. A file that is not UTF-8 or does not
// parse is deleted; a missing or unreadable one is left alone. An entry of
// another version is stale, never deleted.
std::optional<CachedDatasets> cache_read_datasets(const std::filesystem::path& cache_dir, CacheNamespace ns,
                                                  std::string_view key, std::uint64_t ttl_s,
                                                  std::uint64_t now_s = unix_now_s());

// The age of a null-valued marker when it parses and is at most
// MARKER_MAX_AGE_S old; nothing otherwise. The version is not compared.
std::optional<std::uint64_t> cache_marker_age(const std::filesystem::path& cache_dir, CacheNamespace ns,
                                              std::string_view key, std::uint64_t now_s = unix_now_s());

// The text of a source's failure record; nothing when there is none. A
// record that is not UTF-8 or not an envelope with a string value is deleted.
std::optional<std::string> cache_read_failure(const std::filesystem::path& cache_dir, std::string_view source_id);

// Writes and removes a probe file, to learn before any download whether the
// cache can be written at all.
Status cache_probe_writable(const std::filesystem::path& cache_dir);

// Claims the catalog download of `source_id`: true only when this call put
// a whole marker (0666 less umask) where there was none. A marker that is not
// fresh (older, empty, unparsable) is taken away and the claim tried once
// more; a fresh one belongs to someone else.
bool mark_warming(const std::filesystem::path& cache_dir, std::string_view source_id,
                  std::uint64_t now_s = unix_now_s());

// Deletes the warming marker of `source_id`; every failure is ignored.
void clear_warming(const std::filesystem::path& cache_dir, std::string_view source_id);

}  // namespace vlk
