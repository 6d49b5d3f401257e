/*
 * Tests how the config, cache and state directories are derived from a home directory, the three
 * XDG base-directory variables and a cache override. app_dirs_from works on a DirsEnvironment
 * value, so the precedence rules are checked without touching the process. app_dirs reads the real
 * environment and the process-wide settings, which the test sets through EnvScope and
 * process_settings_mut. home_directory and env_nonempty are tested on their own: HOME falls back
 * to the user database, and a variable counts only when it is valid UTF-8 and not blank after
 * trimming.
 */
#include "lib/dirs.hpp"

#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lib/env.hpp"
#include "lib/settings.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace {

using output_testing::EnvScope;

// Each row gives a DirsEnvironment as home, XDG config, XDG cache, XDG state and cache override,
// then the three expected paths. A trailing slash on home or on an XDG value is absorbed when
// joining, so "/Users/a/" still gives "/Users/a/.config/...". Relative or empty XDG values fall
// back to the home layout. The override beats an absolute XDG cache and is used as given, even
// when relative. An empty home string is not an error and yields root-based paths.
TEST(AppDirs, PrecedenceOfHomeXdgAndCacheOverride) {
  const struct {
    const char* name;
    DirsEnvironment environment;
    const char* config;
    const char* cache;
    const char* state;
  } cases[] = {
      {"home only", {"/Users/a", {}, {}, {}, {}},
       "/Users/a/.config/velkaris", "/Users/a/.cache/velkaris", "/Users/a/.local/state/velkaris"},
      {"home with a trailing slash", {"/Users/a/", {}, {}, {}, {}},
       "/Users/a/.config/velkaris", "/Users/a/.cache/velkaris", "/Users/a/.local/state/velkaris"},
      {"absolute XDG values win", {"/h", "/xc", "/xk/", "/xs", {}},
       "/xc/velkaris", "/xk/velkaris", "/xs/velkaris"},
      {"relative or empty XDG values are ignored", {"/h", "rel/c", "", "./s", {}},
       "/h/.config/velkaris", "/h/.cache/velkaris", "/h/.local/state/velkaris"},
      {"XDG values are taken byte for byte", {"/h", "//odd/../c", "/k\xFF", {}, {}},
       "//odd/../c/velkaris", "/k\xFF/velkaris", "/h/.local/state/velkaris"},
      {"--cache-dir replaces the cache directory as given", {"/h", {}, "/xk", {}, "rel/my cache"},
       "/h/.config/velkaris", "rel/my cache", "/h/.local/state/velkaris"},
      {"an empty home from the user database", {"", {}, {}, {}, {}},
       "/.config/velkaris", "/.cache/velkaris", "/.local/state/velkaris"},
  };
  for (const auto& c : cases) {
    // The row name is attached to any failure, because all rows run inside one test.
    SCOPED_TRACE(c.name);
    const auto dirs = app_dirs_from(c.environment);
    // ASSERT rather than EXPECT, because the checks below dereference dirs.
    ASSERT_TRUE(dirs.has_value());
    EXPECT_EQ(dirs->config.native(), c.config);
    EXPECT_EQ(dirs->cache.native(), c.cache);
    EXPECT_EQ(dirs->state.native(), c.state);
  }
}

TEST(AppDirs, NoHomeDirectoryIsTheOnlyError) {
  // Home is nullopt while every XDG value and the override are absolute, so only the missing home
  // can cause the failure; the table above shows that an empty home string does not fail.
  const auto dirs = app_dirs_from(DirsEnvironment{std::nullopt, "/xc", "/xk", "/xs", "/override"});
  ASSERT_FALSE(dirs.has_value());
  EXPECT_EQ(dirs.error().message(), "cannot locate your home directory\n  Try:   set HOME to your home directory");
}

TEST(AppDirs, ReadsTheProcessEnvironmentAndOverride) {
  EnvScope env;
  // XDG_CACHE_HOME is relative and XDG_STATE_HOME is unset, so both must fall back to the home
  // layout. XDG_DATA_HOME is set to show that it plays no part.
  env.set("HOME", "/home/tester")
      .set("XDG_CONFIG_HOME", "/etc-like")
      .set("XDG_CACHE_HOME", "relative")
      .set("XDG_STATE_HOME", std::nullopt)
      .set("XDG_DATA_HOME", "/data-plays-no-part");
  // The settings are copied first and the override cleared, so an override left by another test
  // cannot change the cache path.
  const auto saved = process_settings();
  process_settings_mut().cache_dir_override = nullptr;
  auto dirs = app_dirs();
  ASSERT_TRUE(dirs.has_value());
  EXPECT_EQ(dirs->config, "/etc-like/velkaris");
  EXPECT_EQ(dirs->cache, "/home/tester/.cache/velkaris");
  EXPECT_EQ(dirs->state, "/home/tester/.local/state/velkaris");

  process_settings_mut().cache_dir_override = "/given/cache";
  dirs = app_dirs();
  // The settings are restored before the ASSERT below, because a failed ASSERT returns from the
  // test and would skip the restore.
  process_settings_mut() = saved;
  ASSERT_TRUE(dirs.has_value());
  EXPECT_EQ(dirs->cache, "/given/cache");
}

TEST(HomeDirectory, HomeWhenSetAndNotEmptyElseTheUserDatabase) {
  // The expected fallback is read straight from the user database. It is nullopt when the user has
  // no entry, and then home_directory must give nullopt as well.
  struct passwd* entry = ::getpwuid(::getuid());
  const std::optional<std::string> from_database =
      entry != nullptr ? std::optional<std::string>(entry->pw_dir) : std::nullopt;
  EnvScope env;
  env.set("HOME", "/somewhere");
  EXPECT_EQ(home_directory(), "/somewhere");
  // An empty HOME is treated like an unset one and falls back to the database.
  env.set("HOME", "");
  EXPECT_EQ(home_directory(), from_database);
  env.set("HOME", std::nullopt);
  EXPECT_EQ(home_directory(), from_database);
}

// Each row sets the variable and expects either the trimmed value or nullopt. White space is
// judged by Unicode, so a value made only of non-ASCII spaces is blank, and such characters are
// trimmed at both ends while inner spaces stay. A value with an ill-formed byte is dropped whole
// rather than cut.
TEST(EnvNonempty, TrimsUnicodeSpaceAndDropsBlankOrBrokenValues) {
  const struct {
    std::optional<std::string> value;
    std::optional<std::string> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \t\n ", std::nullopt},
      {"\xC2\xA0\xE3\x80\x80", std::nullopt},  // U+00A0 U+3000 only
      {"  key  ", "key"},
      {"\xC2\xA0inner space\xE2\x80\xA8", "inner space"},
      {"ok\xFF", std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) {
    EnvScope env;
    env.set("VLK_TEST_VARIABLE", c.value);
    // The message shows the tried value, or <unset> for nullopt.
    EXPECT_EQ(env_nonempty("VLK_TEST_VARIABLE"), c.expected) << c.value.value_or("<unset>");
  }
}

}  // namespace
}  // namespace vlk
