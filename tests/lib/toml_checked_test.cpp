#include "lib/toml_checked.hpp"

#include <gtest/gtest.h>

namespace vlk {
namespace {

// toml++ asserts that a table's name starts with a key character before it
// looks, so a control character there fails one of its invariant checks.
// In every build type that check is made and reaches the caller as an
// exception: never an abort (no NDEBUG) nor an assumption (NDEBUG).
TEST(TomlChecked, AFailedInvariantCheckThrowsInEveryBuildType) {
  EXPECT_THROW(static_cast<void>(toml::parse("github = \"ok\"\n[\x14")), TomlCheckFailed);
  EXPECT_THROW(static_cast<void>(toml::parse("github = \"ok\"\n[")), toml::parse_error);
}

}  // namespace
}  // namespace vlk
