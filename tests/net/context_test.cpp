/*
 * Checks that `load_context` derives the cache directory from `HOME` when the XDG variables are
 * unset, without creating that directory. It also checks that keys are taken from the credentials
 * file and the environment, and that a `cache_dir_override` in the process settings replaces the
 * derived path.
 */
#include "net/context.hpp"

#include <gtest/gtest.h>

#include "lib/settings.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_dir.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using output_testing::EnvScope;
using testing_support::ScratchDir;
using testing_support::write_file;

TEST(LoadContext, GathersCacheDirectoryAndKeysWithoutCreatingAnything) {
  const ScratchDir scratch;
  EnvScope env;
  env.set("HOME", (scratch / "home").string())
      .set("XDG_CONFIG_HOME", std::nullopt)
      .set("XDG_CACHE_HOME", std::nullopt)
      .set("XDG_STATE_HOME", std::nullopt)
      .set("GITHUB_TOKEN", std::nullopt)
      .set("HF_TOKEN", " hf ");
  write_file(scratch / "home/.config/velkaris/credentials.toml", "github = \"gh\"\n");
  // This copy of the settings is written back before the assertions at the end, so later tests see
  // the original override.
  const auto saved = process_settings();
  // Clearing the override makes `cache_dir` come from `HOME`, which gives `home/.cache/velkaris`.
  process_settings_mut().cache_dir_override = nullptr;

  auto context = load_context();
  ASSERT_TRUE(context.has_value());
  const Context& ctx = **context;
  EXPECT_EQ(ctx.cache_dir, scratch / "home/.cache/velkaris");
  EXPECT_FALSE(fs::exists(ctx.cache_dir));
  EXPECT_FALSE(ctx.stop.load());
  ASSERT_NE(ctx.credentials.find(KeySlot::Github), nullptr);
  EXPECT_EQ(std::get<BearerCredential>(ctx.credentials.find(KeySlot::Github)->credential).token, "gh");
  EXPECT_EQ(std::get<BearerCredential>(ctx.credentials.find(KeySlot::Huggingface)->credential).token, "hf");

  process_settings_mut().cache_dir_override = "/elsewhere/cache";
  context = load_context();
  process_settings_mut() = saved;
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ((*context)->cache_dir, "/elsewhere/cache");
}

}  // namespace
}  // namespace vlk
