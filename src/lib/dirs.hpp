// Where the program keeps its files: configuration, cache and state
// directories from the XDG base-directory variables (taken only when they
// hold an absolute path) or the home directory, each ending in "velkaris";
// --cache-dir replaces the cache directory as given. Nothing is created or
// checked for existence here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/error.hpp"

namespace vlk {

struct AppDirs {
  std::filesystem::path config;  // holds "credentials.toml"
  std::filesystem::path cache;
  std::filesystem::path state;
};

// HOME when it is set and not empty; else the current user's entry in the
// user database (even an empty one); nothing when there is no entry.
std::optional<std::string> home_directory();

// What app_dirs reads from the process, gathered so the rules can be tested
// as a table. Unset variables are nothing.
struct DirsEnvironment {
  std::optional<std::string> home;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> xdg_cache_home;
  std::optional<std::string> xdg_state_home;
  std::optional<std::string> cache_dir_override;
};

DirsEnvironment read_dirs_environment();

// The error "cannot locate your home directory" (with its hint) when there
// is no home directory; nothing else can fail.
Result<AppDirs> app_dirs_from(const DirsEnvironment& environment);
Result<AppDirs> app_dirs();

}  // namespace vlk
