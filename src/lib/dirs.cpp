/*
 * Works out the config, cache and state directories. HOME, falling back to the user database,
 * gives home; absolute XDG variables replace the home-relative defaults; the cache override wins
 * outright. The environment is read once into DirsEnvironment, and app_dirs_from derives the paths
 * from it alone.
 */
#include "lib/dirs.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "lib/settings.hpp"
#include "lib/env.hpp"

namespace vlk {
namespace {

constexpr const char* APP_DIR_NAME = "velkaris";

std::optional<std::string> home_from_user_database() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no suggestion, so 4096 is used instead.
  std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 4096;
  for (;;) {
    std::vector<char> buffer(size);
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int err = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // On ERANGE the buffer doubles until it reaches 1 MiB; an ERANGE past that is returned as no
    // home.
    if (err == ERANGE && size < (std::size_t{1} << 20)) {
      size *= 2;
      continue;
    }
    if (err != 0 || found == nullptr) return std::nullopt;
    // A null pw_dir gives an empty string, which still counts as a home directory.
    return std::string(found->pw_dir != nullptr ? found->pw_dir : "");
  }
}

// Appends one "/" and the part, or only the part when the base already ends
// in "/". Byte for byte: no normalisation of either side.
std::string join(std::string_view base, std::string_view part) {
  std::string joined(base);
  if (!joined.ends_with('/')) joined += '/';
  joined += part;
  return joined;
}

std::string base_dir(const std::optional<std::string>& xdg_value, const std::string& home,
                     std::string_view home_relative) {
  // A relative or empty XDG value is ignored, as the XDG base directory rules require.
  if (xdg_value && xdg_value->starts_with('/')) return *xdg_value;
  return join(home, home_relative);
}

}  // namespace

std::optional<std::string> home_directory() {
  // An empty HOME counts as unset.
  if (auto home = env_value("HOME"); home && !home->empty()) return home;
  return home_from_user_database();
}

DirsEnvironment read_dirs_environment() {
  DirsEnvironment environment;
  environment.home = home_directory();
  environment.xdg_config_home = env_value("XDG_CONFIG_HOME");
  environment.xdg_cache_home = env_value("XDG_CACHE_HOME");
  environment.xdg_state_home = env_value("XDG_STATE_HOME");
  // The override becomes the cache directory as is, with no application directory name appended.
  if (const char* override_dir = process_settings().cache_dir_override; override_dir != nullptr)
    environment.cache_dir_override = std::string(override_dir);
  return environment;
}

Result<AppDirs> app_dirs_from(const DirsEnvironment& environment) {
  // A missing home is the only way this fails.
  if (!environment.home) return fail("cannot locate your home directory\n  Try:   set HOME to your home directory");
  const std::string& home = *environment.home;
  AppDirs dirs;
  dirs.config = join(base_dir(environment.xdg_config_home, home, ".config/"), APP_DIR_NAME);
  if (environment.cache_dir_override)
    dirs.cache = *environment.cache_dir_override;
  else
    dirs.cache = join(base_dir(environment.xdg_cache_home, home, ".cache/"), APP_DIR_NAME);
  dirs.state = join(base_dir(environment.xdg_state_home, home, ".local/state/"), APP_DIR_NAME);
  return dirs;
}

Result<AppDirs> app_dirs() { return app_dirs_from(read_dirs_environment()); }

}  // namespace vlk
