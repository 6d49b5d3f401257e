#include "cache/store.hpp"

#include <cerrno>
#include <chrono>
#include <iterator>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "build_info.hpp"
#include "cache/entry_stream.hpp"
#include "cache/temp_file.hpp"
#include "lib/file_read.hpp"
#include "lib/unicode.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;

void remove_quietly(const fs::path& path) { ::unlink(path.c_str()); }

// Markers are claims and stamps of other runs; a reader never takes them away.
bool is_marker_namespace(CacheNamespace ns) { return ns == CacheNamespace::Outages || ns == CacheNamespace::Warming; }

// The key of the write probe; a dot keeps it out of every source id.
constexpr std::string_view PROBE_KEY = ".probe";

enum class CreateOutcome { Created, Exists, Failed };

// Creates `path` holding `bytes` exclusively. The bytes go to a temporary
// file first and are linked into place, so no other process ever sees the
// marker empty or half-written and mistakes a live claim for a broken one.
// File systems without hard links get a plain exclusive create.
CreateOutcome create_whole_file_exclusively(const fs::path& path, const fs::path& dir, std::string_view bytes) {
  auto temp = create_temp_file(dir, 0666);
  if (temp) {
    const bool written = write_all(temp->fd, bytes) == 0;
    ::close(temp->fd);
    if (!written) {
      remove_quietly(temp->path);
      return CreateOutcome::Failed;
    }
    const int linked = ::link(temp->path.c_str(), path.c_str());
    const int link_errno = errno;
    remove_quietly(temp->path);
    if (linked == 0) return CreateOutcome::Created;
    if (link_errno == EEXIST) return CreateOutcome::Exists;
    if (link_errno != EPERM && link_errno != ENOTSUP && link_errno != EOPNOTSUPP && link_errno != EMLINK &&
        link_errno != ENOSYS)
      return CreateOutcome::Failed;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? CreateOutcome::Exists : CreateOutcome::Failed;
  const bool written = write_all(fd, bytes) == 0;
  ::close(fd);
  return written ? CreateOutcome::Created : CreateOutcome::Failed;
}

// Holds an exclusive lock on a directory for its lifetime, so that the
// processes that find a marker not fresh replace it one at a time: without it
// one could delete the marker that another has just put in its place. The
// holders only read, delete and create one small file; a lock still held
// after two seconds belongs to a stuck process, and the replacement then goes
// ahead unlocked, as it does where the file system offers no lock.
class DirectoryLock {
 public:
  explicit DirectoryLock(const fs::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    constexpr int ATTEMPTS = 400;
    constexpr useconds_t PAUSE_US = 5000;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      ::usleep(PAUSE_US);
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::uint64_t unix_now_s() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

bool is_safe_cache_key(std::string_view key) {
  return !key.empty() && key.find('/') == std::string_view::npos && key.find('\0') == std::string_view::npos &&
         key.find("..") == std::string_view::npos;
}

std::optional<fs::path> cache_entry_path(const fs::path& cache_dir, CacheNamespace ns, std::string_view key) {
  if (!is_safe_cache_key(key)) return std::nullopt;
  std::string file_name(key);
  file_name += ".json";
  return cache_dir / namespace_dir(ns) / file_name;
}

std::uint64_t cache_file_cap_bytes(CacheNamespace ns) {
  constexpr std::uint64_t MIB = 1 << 20;
  switch (ns) {
    case CacheNamespace::Queries: return 16 * MIB;    // an answer holds at most 100 records
    case CacheNamespace::Catalogs: return 256 * MIB;  // a few times the largest answer a download takes
    case CacheNamespace::Outages:
    case CacheNamespace::Warming:
    case CacheNamespace::Failures: return 64 * 1024;  // a stamp, or one line of text
  }
  return 0;
}

std::optional<std::string> read_cache_text(const fs::path& cache_dir, CacheNamespace ns, std::string_view key) {
  const auto path = cache_entry_path(cache_dir, ns, key);
  if (!path) return std::nullopt;
  auto text = read_regular_file(*path, cache_file_cap_bytes(ns));
  const bool usable = text && is_valid_utf8(*text);
  if (usable) return std::move(*text);
  const bool unusable = (text || text.error() == FileReadFault::TooLarge);
  if (unusable && !is_marker_namespace(ns)) remove_quietly(*path);
  return std::nullopt;
}

std::optional<MappedFile> map_cache_catalog(const fs::path& cache_dir, std::string_view source_id) {
  const auto path = cache_entry_path(cache_dir, CacheNamespace::Catalogs, source_id);
  if (!path) return std::nullopt;
  auto mapped = map_regular_file(*path, cache_file_cap_bytes(CacheNamespace::Catalogs));
  if (mapped) return std::move(*mapped);
  if (mapped.error() == FileReadFault::TooLarge) remove_quietly(*path);
  return std::nullopt;
}

void discard_cache_entry(const fs::path& cache_dir, CacheNamespace ns, std::string_view key) {
  if (const auto path = cache_entry_path(cache_dir, ns, key)) remove_quietly(*path);
}

bool cache_entry_exists(const fs::path& cache_dir, CacheNamespace ns, std::string_view key) {
  const auto path = cache_entry_path(cache_dir, ns, key);
  if (!path) return false;
  std::error_code error;
  return fs::is_regular_file(fs::status(*path, error));
}

void cache_remove(const fs::path& cache_dir, CacheNamespace ns, std::string_view key) {
  discard_cache_entry(cache_dir, ns, key);
}

void cache_put_marker(const fs::path& cache_dir, CacheNamespace ns, std::string_view key, std::uint64_t stored) {
  if (const auto path = cache_entry_path(cache_dir, ns, key)) (void)write_atomic(*path, marker_entry_json(stored));
}

void cache_put_failure(const fs::path& cache_dir, std::string_view source_id, std::uint64_t stored,
                       std::string_view text) {
  if (const auto path = cache_entry_path(cache_dir, CacheNamespace::Failures, source_id))
    (void)write_atomic(*path, failure_entry_json(stored, text));
}

Status cache_store_datasets(const fs::path& cache_dir, CacheNamespace ns, std::string_view key, std::uint64_t stored,
                            const std::vector<Dataset>& datasets) {
  const auto path = cache_entry_path(cache_dir, ns, key);
  if (!path) return std::unexpected(Error("the key cannot name a cache file"));
  return write_atomic(*path, datasets_entry_json(stored, datasets));
}

Status cache_store_catalog(const fs::path& cache_dir, std::string_view source_id, std::uint64_t stored,
                           const std::vector<Dataset>& datasets) {
  if (auto written = cache_store_datasets(cache_dir, CacheNamespace::Catalogs, source_id, stored, datasets); !written)
    return written;
  cache_remove(cache_dir, CacheNamespace::Outages, source_id);
  return {};
}

void cache_put(const fs::path& cache_dir, CacheNamespace ns, std::string_view key, std::uint64_t stored,
               const std::vector<Dataset>& datasets) {
  (void)cache_store_datasets(cache_dir, ns, key, stored, datasets);
}

Status cache_probe_writable(const fs::path& cache_dir) {
  const auto probe = cache_entry_path(cache_dir, CacheNamespace::Catalogs, PROBE_KEY);
  if (auto written = write_atomic(*probe, ""); !written) return written;
  if (::unlink(probe->c_str()) != 0) return std::unexpected(Error(std::error_code(errno, std::system_category()).message()));
  return {};
}

std::optional<CachedDatasets> cache_read_datasets(const fs::path& cache_dir, CacheNamespace ns, std::string_view key,
                                                  std::uint64_t ttl_s, std::uint64_t now_s) {
  const auto text = read_cache_text(cache_dir, ns, key);
  if (!text) return std::nullopt;
  // Records go straight from the parser into the list, read in parts on
  // several threads when the file is large: a catalog can hold tens of
  // thousands of them.
  std::vector<std::vector<Dataset>> parts(default_entry_stream_parts());
  const auto head = stream_datasets_entry(
      *text, [&parts](std::size_t part, std::uint64_t, Dataset&& record) { parts[part].push_back(std::move(record)); },
      EntryStreamOptions{.max_parts = parts.size()});
  if (!head) {
    discard_cache_entry(cache_dir, ns, key);
    return std::nullopt;
  }
  std::vector<Dataset> datasets = std::move(parts[0]);
  datasets.reserve(head->records);
  for (std::size_t part = 1; part < parts.size(); ++part)
    std::move(parts[part].begin(), parts[part].end(), std::back_inserter(datasets));
  return CachedDatasets{std::move(datasets), entry_is_stale(head->version, head->stored, ttl_s, now_s)};
}

std::optional<std::uint64_t> cache_marker_age(const fs::path& cache_dir, CacheNamespace ns, std::string_view key,
                                              std::uint64_t now_s) {
  const auto text = read_cache_text(cache_dir, ns, key);
  if (!text) return std::nullopt;
  const auto entry = parse_marker_entry(*text);
  if (!entry) return std::nullopt;
  const std::uint64_t age_s = entry_age_s(entry->stored, now_s);
  if (age_s > MARKER_MAX_AGE_S) return std::nullopt;
  return age_s;
}

std::optional<std::string> cache_read_failure(const fs::path& cache_dir, std::string_view source_id) {
  const auto text = read_cache_text(cache_dir, CacheNamespace::Failures, source_id);
  if (!text) return std::nullopt;
  auto entry = parse_failure_entry(*text);
  if (!entry) {
    discard_cache_entry(cache_dir, CacheNamespace::Failures, source_id);
    return std::nullopt;
  }
  return std::move(entry->value);
}

bool mark_warming(const fs::path& cache_dir, std::string_view source_id, std::uint64_t now_s) {
  const auto path = cache_entry_path(cache_dir, CacheNamespace::Warming, source_id);
  if (!path) return false;
  const fs::path dir = path->parent_path();
  std::error_code ignored;
  fs::create_directories(dir, ignored);

  const std::string marker = marker_entry_json(now_s);
  switch (create_whole_file_exclusively(*path, dir, marker)) {
    case CreateOutcome::Created: return true;
    case CreateOutcome::Failed: return false;
    case CreateOutcome::Exists: break;
  }
  // A marker is there. Fresh, it is someone else's claim; otherwise it is
  // replaced, and the exclusive create decides again who claims.
  const DirectoryLock lock(dir);
  if (cache_marker_age(cache_dir, CacheNamespace::Warming, source_id, now_s)) return false;
  remove_quietly(*path);
  return create_whole_file_exclusively(*path, dir, marker) == CreateOutcome::Created;
}

void clear_warming(const fs::path& cache_dir, std::string_view source_id) {
  if (const auto path = cache_entry_path(cache_dir, CacheNamespace::Warming, source_id)) remove_quietly(*path);
}

}  // namespace vlk
