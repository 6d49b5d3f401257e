#include "lib/toml_checked.hpp"

#include <string_view>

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

// The UTF-8 decoder checks, where it may not throw, that it is never fed past
// a bad byte; its reader stops at that byte with a parse error, so even text
// that is not UTF-8 never reaches the check.
TEST(TomlChecked, TextThatIsNotUtf8IsAParseErrorNotAFailedCheck) {
  for (const std::string_view text : {"a = \"\xFF\"", "a = \"\xC3\"", "a = \"\xED\xA0\x80\"", "a = '\xC3"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(static_cast<void>(toml::parse(text)), toml::parse_error);
  }
}

}  // namespace
}  // namespace vlk
