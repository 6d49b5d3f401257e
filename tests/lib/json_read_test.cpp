/*
 * Tests the readers that take one field from a parsed document by JSON pointer. json_find returns
 * the address of the value or null. json_str gives trimmed, cleaned text for strings and a fixed
 * layout for numbers. json_markdown keeps the line breaks that markdown_to_text needs. json_u64
 * turns a number or numeric text into an unsigned count, clamping above and truncating fractions.
 * The parse helper builds each document from a literal, and format_double is checked for shortest
 * round-trip output.
 */
#include "lib/json_read.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "lib/json_parse.hpp"
#include "lib/markdown.hpp"
#include "lib/text.hpp"

namespace vlk {
namespace {

// A failed parse is recorded as a test failure, and a null json is returned so that the caller's
// own checks then fail instead of crashing.
nlohmann::json parse(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? *parsed : nlohmann::json();
}

TEST(JsonFind, Pointers) {
  const auto doc = parse(R"({"a/b":1,"m~n":2,"list":[10,20,{"x":"y"}],"":3,"01":4,"~1":5})");
  // The empty pointer names the document itself, and the same address is given back.
  EXPECT_EQ(json_find(doc, ""), &doc);
  EXPECT_EQ(*json_find(doc, "/a~1b"), 1);
  EXPECT_EQ(*json_find(doc, "/m~0n"), 2);
  EXPECT_EQ(*json_find(doc, "/list/1"), 20);
  EXPECT_EQ(*json_find(doc, "/list/2/x"), "y");
  // A lone "/" names the member whose name is empty.
  EXPECT_EQ(*json_find(doc, "/"), 3);
  EXPECT_EQ(*json_find(doc, "/01"), 4);  // member names are not indices
  // "~01" names the member "~1": the ~0 becomes "~" and is not then read together with the 1 as
  // the ~1 escape.
  EXPECT_EQ(*json_find(doc, "/~01"), 5);
  // A non-empty pointer must start with "/", so a bare name finds nothing.
  EXPECT_EQ(json_find(doc, "a"), nullptr);
  EXPECT_EQ(json_find(doc, "/missing"), nullptr);
  EXPECT_EQ(json_find(doc, "/list/3"), nullptr);
  // Array indices must be plain decimal: a leading zero, a sign, an empty token, or a number too
  // large to fit all find nothing.
  EXPECT_EQ(json_find(doc, "/list/01"), nullptr);
  EXPECT_EQ(json_find(doc, "/list/+1"), nullptr);
  EXPECT_EQ(json_find(doc, "/list/-1"), nullptr);
  EXPECT_EQ(json_find(doc, "/list/"), nullptr);
  EXPECT_EQ(json_find(doc, "/list/99999999999999999999999"), nullptr);
  EXPECT_EQ(json_find(doc, "/a~1b/x"), nullptr);  // a token applied to a number
  EXPECT_EQ(json_find(doc, "/list/1/0"), nullptr);
}

TEST(JsonStr, TextsAndNumbers) {
  const auto doc = parse(R"({
    "padded": "  Ocean  temperature ",
    "blank": " \n \n ",
    "empty": "",
    "tab": "a\tb",
    "invisible": "\u200bx\u00ad",
    "nbsp": "\u00a0x\u3000",
    "int": 42, "neg": -7, "half": 2.5, "whole": 100.0, "big": 1e21, "tiny": 0.000001,
    "t": true, "n": null, "arr": [], "obj": {},
    "list": ["first"]
  })");
  // Ends are trimmed but inner runs of spaces stay as written. A tab becomes a space, zero-width
  // and soft-hyphen characters go, and non-ASCII spaces at the ends are trimmed too.
  EXPECT_EQ(json_str(doc, "/padded"), "Ocean  temperature");
  EXPECT_EQ(json_str(doc, "/blank"), std::nullopt);
  EXPECT_EQ(json_str(doc, "/empty"), std::nullopt);
  EXPECT_EQ(json_str(doc, "/tab"), "a b");
  EXPECT_EQ(json_str(doc, "/invisible"), "x");
  EXPECT_EQ(json_str(doc, "/nbsp"), "x");
  // Integers print as written. A whole double keeps ".0", 1e21 prints as "1e+21", and 0.000001 as
  // "1e-6".
  EXPECT_EQ(json_str(doc, "/int"), "42");
  EXPECT_EQ(json_str(doc, "/neg"), "-7");
  EXPECT_EQ(json_str(doc, "/half"), "2.5");
  EXPECT_EQ(json_str(doc, "/whole"), "100.0");
  EXPECT_EQ(json_str(doc, "/big"), "1e+21");
  EXPECT_EQ(json_str(doc, "/tiny"), "1e-6");
  // Booleans, null, containers, a missing member and an index past the end all give nullopt.
  for (const char* pointer : {"/t", "/n", "/arr", "/obj", "/missing", "/list/1"}) {
    EXPECT_EQ(json_str(doc, pointer), std::nullopt) << pointer;
  }
  EXPECT_EQ(json_str(doc, "/list/0"), "first");
  // With the empty pointer, a document that is just a string is read as the field.
  EXPECT_EQ(json_str(nlohmann::json("  whole value "), ""), "whole value");
}

// Lists, tables, later headings and fences are told by their line breaks, so
// a Markdown field reaches the converter with them; its output is cleaned.
TEST(JsonMarkdown, KeepsTheLinesTheConverterNeeds) {
  using namespace std::string_view_literals;
  // Each field goes through json_markdown, then markdown_to_text, then clean_text. The expected
  // text shows each block was recognised: "## Methods" is dropped as heading markup only if the
  // line break before it survived, and "1." and "- " are removed as list markers.
  const struct {
    std::string_view markdown;
    const char* text;
  } cases[] = {
      {"Contains:\n\n- rainfall\n- temperature", "Contains: rainfall temperature"},
      {"| Year | Value |\n|---|---|\n| 2020 | 5 |", "Year Value 2020 5"},
      {"Intro text.\n## Methods\nMeasured daily.", "Intro text. Methods Measured daily."},
      {"Example:\n```python\nx = 1  # set\n```\nDone.", "Example: x = 1 # set Done."},
      {"1. first\r\n2. second\r\n", "first second"},
      {"  \n# Title\n\nSome *bold* text\x01 \n", "Title Some bold text"},
      // Tabs indent as Markdown reads them: this is code, not a heading.
      {"Usage:\n\n\t# run *all*\n\tmake", "Usage: # run *all* make"},
      // A NUL separates words, as in every other text; the converter would
      // make it U+FFFD.
      {"Daily\0rainfall\n\n- gauges\0"sv, "Daily rainfall gauges"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markdown);
    const auto field = json_markdown(nlohmann::json{{"notes", c.markdown}}, "/notes");
    // Every row has visible text, so a value is required before it is dereferenced.
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(clean_text(markdown_to_text(*field)), c.text);
  }
}

TEST(JsonMarkdown, BlankAndOtherValues) {
  // Blank Markdown gives nullopt, and blank lines around text are trimmed. A number comes back as
  // text, while null, an object or a missing member give nullopt.
  const auto doc = parse(R"({"blank": " \n\t\r\n ", "padded": "\n  text\n\n", "int": 42, "n": null, "obj": {}})");
  EXPECT_EQ(json_markdown(doc, "/blank"), std::nullopt);
  EXPECT_EQ(json_markdown(doc, "/padded"), "text");
  EXPECT_EQ(json_markdown(doc, "/int"), "42");
  for (const char* pointer : {"/n", "/obj", "/missing"}) EXPECT_EQ(json_markdown(doc, pointer), std::nullopt) << pointer;
}

TEST(JsonStr, NumberLayout) {
  struct Case {
    const char* json;
    const char* text;
  };
  // Integers print plainly, and an integer -0 prints as 0 while the double -0.0 keeps its sign.
  // Integers past the 64-bit range are read as doubles and printed in exponent form with the
  // fewest digits that round-trip. Doubles print plainly, with at least one decimal, from 1e-5 up
  // to 1e15: 1e15 gives "1000000000000000.0" but 1e16 gives "1e+16", and 1e-5 gives "0.00001" but
  // 1.5e-7 stays "1.5e-7".
  const Case cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"0.0", "0.0"},
      {"-0.0", "-0.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"0.25", "0.25"},
      {"0.00001", "0.00001"},
      {"1e-5", "0.00001"},
      {"1.5e-7", "1.5e-7"},
      {"1000000000000000.0", "1000000000000000.0"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e+16"},
      {"1.5e300", "1.5e+300"},
      {"123456.789", "123456.789"},
      {"-2.5E3", "-2500.0"},
      {"0.1", "0.1"},
      {"3.0e0", "3.0"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"12345678901234567890123", "1.2345678901234568e+22"},
      {"0.000123", "0.000123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_str(parse(c.json), ""), c.text) << c.json;
  }
  // NaN and infinity give nullopt, because they have no JSON number text.
  EXPECT_EQ(json_str(nlohmann::json(std::numeric_limits<double>::quiet_NaN()), ""), std::nullopt);
  EXPECT_EQ(json_str(nlohmann::json(-std::numeric_limits<double>::infinity()), ""), std::nullopt);
}

TEST(JsonU64, NumbersAndTexts) {
  constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* json;
    std::optional<std::uint64_t> expected;
  };
  // Fractions are cut toward zero, so 3.99 and "12.7" give 3 and 12. Any value above the uint64
  // maximum clamps to it, but the text "1e400" gives nullopt. Negative values give nullopt, except
  // zero written negatively and text such as "-1e-400" that underflows to zero. Text is trimmed of
  // Unicode white space and may have one "+", a bare leading or trailing dot, and an exponent.
  // Commas, hex, inf, nan and non-ASCII digits are refused.
  const Case cases[] = {
      {"42", 42},
      {"0", 0},
      {"-1", std::nullopt},
      {"3.99", 3},
      {"1e30", MAX},
      {"18446744073709551615", MAX},
      {"18446744073709551616", MAX},
      {"-0.0", 0},
      {"-0.5", std::nullopt},
      {"\" 42 \"", 42},
      {"\"+42\"", 42},
      {"\"4.2e3\"", 4200},
      {"\"1,234\"", std::nullopt},
      {"\"abc\"", std::nullopt},
      {"\"0x10\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"-0\"", 0},
      {"false", std::nullopt},
      {"null", std::nullopt},
      {"[]", std::nullopt},
      {"{}", std::nullopt},
      {"\"1200\"", 1200},
      {"\"3.0\"", 3},
      {"\"12.7\"", 12},
      {"\"1e3\"", 1000},
      {"\"-5\"", std::nullopt},
      {"\"inf\"", std::nullopt},
      {"\"Infinity\"", std::nullopt},
      {"\"nan\"", std::nullopt},
      {"\"18446744073709551616\"", MAX},
      {"\"18446744073709551615\"", MAX},
      {"\"5.\"", 5},
      {"\".5\"", 0},
      {"\".\"", std::nullopt},
      {"\"+\"", std::nullopt},
      {"\"++4\"", std::nullopt},
      {"\"+-4\"", std::nullopt},
      {"\"1e\"", std::nullopt},
      {"\"1e+\"", std::nullopt},
      {"\"1 2\"", std::nullopt},
      {"\"1e400\"", std::nullopt},
      {"\"1e-400\"", 0},
      {"\"-1e-400\"", 0},
      {"\"0.000e999999999999\"", 0},
      {"\"12\\u00a0\"", 12},
      {"\"\\u00a0+7\\t\"", 7},
      {"\"\\u0661\"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_u64(parse(c.json), ""), c.expected) << c.json;
  }
  EXPECT_EQ(json_u64(nlohmann::json(std::numeric_limits<double>::infinity()), ""), std::nullopt);
  // A value stored as signed int64 is accepted like an unsigned one.
  EXPECT_EQ(json_u64(nlohmann::json(std::int64_t{7}), ""), 7u);
}

TEST(FormatDouble, ShortestRoundTrip) {
  // Each output must parse back with strtod to the very same double, including the smallest
  // subnormal and the largest finite value.
  for (double value : {0.1, 1.0 / 3.0, 2.0 / 3.0, 1e-5, 9.999999999999999e15, 1e16, 123.456, 5e-324,
                       1.7976931348623157e308}) {
    const std::string text = format_double(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  // This value needs 17 significant digits, and it still prints plainly with its fraction.
  EXPECT_EQ(format_double(1000000000000000.5), "1000000000000000.5");
}

}  // namespace
}  // namespace vlk
