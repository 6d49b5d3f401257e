#include "find/catalog/background_refresh.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "cache/store.hpp"
#include "lib/settings.hpp"

extern char** environ;

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr const char* CACHE_DIR_VARIABLE = "VELKARIS_CACHE_DIR";
constexpr const char* NULL_DEVICE = "/dev/null";

bool needs_refresh(const SourceOutcome& outcome) {
  if (outcome.spec == nullptr || !is_catalog_source(*outcome.spec)) return false;
  const auto kind = outcome.status.kind();
  return kind == SourceStatus::Kind::ExpiredCatalog || kind == SourceStatus::Kind::Downloading;
}

// This process's environment with VELKARIS_CACHE_DIR replaced; the strings
// live in `storage`.
std::vector<char*> child_environment(const fs::path& cache_dir, std::vector<std::string>& storage) {
  const std::string prefix = std::string(CACHE_DIR_VARIABLE) + "=";
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) == 0) continue;
    storage.emplace_back(*entry);
  }
  storage.push_back(prefix + cache_dir.native());
  std::vector<char*> pointers;
  pointers.reserve(storage.size() + 1);
  for (std::string& text : storage) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

class SpawnSettings {
 public:
  SpawnSettings() {
    files_ok_ = posix_spawn_file_actions_init(&files_) == 0;
    attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSettings() {
    if (files_ok_) posix_spawn_file_actions_destroy(&files_);
    if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Null streams, no inherited descriptors, own group, default signals.
  bool prepare() {
    if (!files_ok_ || !attributes_ok_) return false;
    if (posix_spawn_file_actions_addopen(&files_, 0, NULL_DEVICE, O_RDONLY, 0) != 0) return false;
    if (posix_spawn_file_actions_addopen(&files_, 1, NULL_DEVICE, O_WRONLY, 0) != 0) return false;
    if (posix_spawn_file_actions_addopen(&files_, 2, NULL_DEVICE, O_WRONLY, 0) != 0) return false;
    short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Whatever another thread has open right now (a connection, a cache
    // file) stays with this process.
    if (posix_spawn_file_actions_addclosefrom_np(&files_, 3) != 0) return false;
#elif defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    if (posix_spawnattr_setpgroup(&attributes_, 0) != 0) return false;
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // SIGPIPE in particular: this process may ignore it.
    if (posix_spawnattr_setsigdefault(&attributes_, &all) != 0) return false;
    sigset_t none;
    sigemptyset(&none);
    if (posix_spawnattr_setsigmask(&attributes_, &none) != 0) return false;
    return posix_spawnattr_setflags(&attributes_, flags) == 0;
  }

  const posix_spawn_file_actions_t* files() const { return &files_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t files_{};
  posix_spawnattr_t attributes_{};
  bool files_ok_ = false;
  bool attributes_ok_ = false;
};

bool start_real_child(const fs::path& cache_dir, const std::vector<std::string_view>& ids) {
  const auto program = current_executable();
  if (!program) return false;
  return spawn_warm_child(*program, cache_dir, ids);
}

}  // namespace

std::vector<std::string_view> refresh_ids(const std::vector<SourceOutcome>& outcomes) {
  std::vector<std::string_view> ids;
  for (const SourceOutcome& outcome : outcomes)
    if (needs_refresh(outcome)) ids.push_back(outcome.spec->id);
  return ids;
}

bool refresh_in_background(const fs::path& cache_dir, const std::vector<SourceOutcome>& outcomes, bool offline,
                           const WarmChildStarter& start_child) {
  const std::vector<std::string_view> ids = refresh_ids(outcomes);
  if (ids.empty() || offline) return false;
  std::vector<std::string_view> claimed;
  for (std::string_view id : ids)
    if (mark_warming(cache_dir, id)) claimed.push_back(id);
  if (claimed.empty()) {
    // Every download belongs to someone else, or no claim could be made.
    for (std::string_view id : ids)
      if (!cache_marker_age(cache_dir, CacheNamespace::Warming, id)) return false;
    return true;
  }
  if (start_child(cache_dir, claimed)) return true;
  for (std::string_view id : claimed) clear_warming(cache_dir, id);
  return false;
}

bool start_background_refresh(const Context& ctx, const std::vector<SourceOutcome>& outcomes) {
  return refresh_in_background(ctx.cache_dir, outcomes, OFFLINE.load(), start_real_child);
}

std::optional<fs::path> current_executable() {
#if defined(__APPLE__)
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) return std::nullopt;
  buffer.resize(std::strlen(buffer.c_str()));
  std::error_code error;
  fs::path resolved = fs::canonical(buffer, error);
  if (error) return fs::path(buffer);
  return resolved;
#else
  for (const char* link : {"/proc/self/exe", "/proc/curproc/exe", "/proc/curproc/file"}) {
    std::error_code error;
    fs::path target = fs::read_symlink(link, error);
    if (!error && target.is_absolute()) return target;
  }
  return std::nullopt;
#endif
}

std::vector<std::string> warm_child_arguments(const std::vector<std::string_view>& ids) {
  std::string joined;
  for (std::string_view id : ids) {
    if (!joined.empty()) joined.push_back(',');
    joined.append(id);
  }
  return {"--quiet", "cache", "warm", "--source", std::move(joined)};
}

bool spawn_warm_child(const fs::path& program, const fs::path& cache_dir, const std::vector<std::string_view>& ids) {
  SpawnSettings settings;
  if (!settings.prepare()) return false;

  std::vector<std::string> arguments = warm_child_arguments(ids);
  std::string program_text = program.native();
  std::vector<char*> argv;
  argv.push_back(program_text.data());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment_storage;
  std::vector<char*> envp = child_environment(cache_dir, environment_storage);

  pid_t child = 0;
  return posix_spawn(&child, program_text.c_str(), settings.files(), settings.attributes(), argv.data(),
                     envp.data()) == 0;
}

}  // namespace vlk
