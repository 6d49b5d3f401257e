#include "lib/toml_string_lines.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "lib/toml_checked.hpp"

namespace vlk {
namespace toml_string_lines_test {

// How many top-level strings toml++ reads `text` as, or nothing when it
// fails or reads anything else. Only for short texts: a long date-like value
// could make it step back past its history.
std::optional<std::size_t> tomlplusplus_string_count(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (...) {
    return std::nullopt;
  }
  for (const auto& [key, node] : table)
    if (!node.is_string()) return std::nullopt;
  return table.size();
}

struct Case {
  std::string text;
  std::optional<std::size_t> lines;
};

// Where toml++ reads the text as strings only, the scan counts them; where
// the scan turns a text away, toml++ does not read it as strings only.
void expect_case(const Case& c) {
  SCOPED_TRACE(c.text);
  EXPECT_EQ(toml_string_line_count(c.text), c.lines);
  const auto read = tomlplusplus_string_count(c.text);
  if (read) {
    EXPECT_EQ(c.lines, read);
  }
  if (!c.lines) {
    EXPECT_EQ(read, std::nullopt);
  }
}

TEST(TomlStringLines, KeysStringsAndCommentsEndWhereTomlPlusPlusEndsThem) {
  const Case cases[] = {
      {"", 0},
      {"\xEF\xBB\xBF", 0},
      {"\xEF\xBB\xBF" "a = \"x\"", 1},
      {"# only a comment\n\n \t\r\n", 0},
      {"a = \"x\"\nb='y' # note\r\n\"q k\" = \"\"\n'l' = '''m'''", 4},
      {"Ab_9-x = \"\"\n\"\" = 'empty key'", 2},
      // toml++ steps back over a quoted key's first characters: so little
      // history at the very start of the text, and after a byte-order mark.
      {"\"\" = \"x\"", 1},
      {"'k' = ''", 1},
      {"\xEF\xBB\xBF" "\"k\"=''", 1},
      {"a = \"\"", 1},
      {"a = ''", 1},
      {"a = \"say \\\"hi\\\" \\\\\"", 1},
      {"a = \"# b = 1\"\n# c = \"2\n", 1},
      {"# a = \"\nb = 'x' # 'y' = 2", 1},
      {"a = \"\"\"x\"\"\"\"", 1},      // one delimiter of the run is the string's
      {"a = \"\"\"x\"\"\"\"\"", 1},    // two are
      {"a = \"\"\"x\"\"\"\"\"\"", std::nullopt},  // three are not
      {"a = \"\"\" \"\" \" \"\"\"", 1},
      {"a = \"\"\"\\\"\"\"\"", 1},
      {"a = \"\"\"a\\\"\"\"b\"\"\"", 1},
      {"a = \"\"\"one \\\n   two\"\"\"", 1},
      {"a = \"\"\"\nb = 1\n[t]\n\"\"\"\nc = \"d\"", 2},
      {"a = '''it's'''\nb = ''''x''''", 2},
      {"a = '''x''''''", std::nullopt},
      {"a = 'back\\'", 1},
      {"a = 1", std::nullopt},
      {"a = true", std::nullopt},
      {"a = 1979-05-27", std::nullopt},
      {"a = [\"x\"]", std::nullopt},
      {"a = { b = \"c\" }", std::nullopt},
      {"a = \"x\"\n[t]\nb = \"y\"", std::nullopt},
      {"[[t]]", std::nullopt},
      {"a.b = \"x\"", std::nullopt},
      {"a+b = \"x\"", std::nullopt},
      {"\"a\" . b = \"x\"", std::nullopt},
      {"\"\"\"k\"\"\" = \"x\"", std::nullopt},
      {"a = \"x\" b = \"y\"", std::nullopt},
      {"a = \"x\" \"", std::nullopt},
      {"a = \"x\"\rb = \"y\"", std::nullopt},
      {"a = \"x\"\n\x0b", std::nullopt},
      {"a = \"unterminated", std::nullopt},
      {"a = \"two\nlines\"", std::nullopt},
      {"a =", std::nullopt},
      {"= \"x\"", std::nullopt},
      {"\xC2\xA0" "a = \"x\"", std::nullopt},
  };
  for (const auto& c : cases) expect_case(c);
}

}  // namespace toml_string_lines_test
}  // namespace vlk
