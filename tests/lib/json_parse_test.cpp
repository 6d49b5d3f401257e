/*
 * Tests parse_json, dump_json and append_json_string. parse_json returns either the document or an
 * error string that names a kind of fault plus a line and column. It limits nesting to 128 levels,
 * can reject duplicate member names, turns integers too large for 64 bits into doubles, and
 * refuses numbers beyond double range. The two writers replace ill-formed bytes with U+FFFD
 * instead of throwing. Both escape DEL and every C1 control, and the result reads back to the same
 * text.
 */
#include "lib/json_parse.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

namespace vlk {
namespace {

// Builds depth opening brackets followed by as many closing ones; depth 2 gives "[[]]".
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each level is one object holding the next under "k"; depth 2 gives {"k":{"k":1}}.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(ParseJson, ReadsValuesAndNumberKinds) {
  // 1 parses as unsigned and -2 as signed integer. 18446744073709551615, the largest uint64, stays
  // exact rather than becoming a double.
  const auto parsed = parse_json(R"( {"a": [1, -2, 2.5, "x", true, null], "b": {"c": 18446744073709551615}} )");
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& doc = *parsed;
  EXPECT_TRUE(doc["a"][0].is_number_unsigned());
  EXPECT_TRUE(doc["a"][1].is_number_integer());
  EXPECT_TRUE(doc["a"][2].is_number_float());
  EXPECT_EQ(doc["a"][3], "x");
  EXPECT_EQ(doc["b"]["c"].get<std::uint64_t>(), 18446744073709551615u);
  // A bare string or number is accepted as the whole document.
  EXPECT_TRUE(parse_json("\"just a string\"").has_value());
  EXPECT_TRUE(parse_json("12").has_value());
}

TEST(ParseJson, DepthLimit) {
  EXPECT_TRUE(parse_json(nested_arrays(128)).has_value());
  EXPECT_TRUE(parse_json(nested_objects(128)).has_value());
  const auto too_deep = parse_json(nested_arrays(129));
  ASSERT_FALSE(too_deep);
  // Column 129 is the bracket that opens the 129th level.
  EXPECT_EQ(too_deep.error(), "nesting deeper than 128 levels at line 1 column 129");
  EXPECT_FALSE(parse_json(nested_objects(129)));
  // Far deeper input fails the same way, without exhausting the stack.
  EXPECT_FALSE(parse_json(nested_arrays(1000000)));
  EXPECT_FALSE(parse_json(std::string(1000000, '[')));
}

TEST(ParseJson, DuplicateKeys) {
  const std::string text = "{\"title\": \"a\",\n \"title\": \"b\"}";
  const auto lenient = parse_json(text);
  ASSERT_TRUE(lenient);
  // Without the option the later member wins.
  EXPECT_EQ((*lenient)["title"], "b");
  const auto strict = parse_json(text, {.reject_duplicate_keys = true});
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error(), "duplicate member name at line 2 column 2");
  // Same name in different objects, or an escaped twin, is a duplicate only within one object.
  EXPECT_TRUE(parse_json(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})", {.reject_duplicate_keys = true}));
  const auto escaped = parse_json(R"({"x":[1,"a,\"b"],"a":1,"\u0061":2})", {.reject_duplicate_keys = true});
  ASSERT_FALSE(escaped);
  EXPECT_EQ(escaped.error(), "duplicate member name at line 1 column 24");
}

// Each message must end with " at line L column C" and contain only printable ASCII, with no piece
// of the input in it, not even "tru" from a broken literal. In the trailing case, for example, the
// t at column 3 and the r at column 4 are read as the start of true, and the mismatch is reported
// at column 5. Likewise "[1e400]" fails at column 6, just past the number, and "[1,]" fails at the
// bracket in column 4.
TEST(ParseJson, ErrorsNameThePlaceNotTheInput) {
  struct Case {
    std::string text;
    std::string place;
  };
  const Case cases[] = {
      {"", "line 1 column 1"},
      {"{\"secret_token\": ", "line 1 column 18"},
      {"[1, 2", "line 1 column 6"},
      {"{\"a\":1}\n  trailing_secret", "line 2 column 5"},
      {"[\"abc\x01secret\"]", "line 1 column 6"},
      {"[\"ok\xFFsecret\"]", "line 1 column 5"},
      {"[tru_secret]", "line 1 column 5"},
      {"[1e400]", "line 1 column 6"},
      {"[-secret]", "line 1 column 3"},
      {"{'secret': 1}", "line 1 column 2"},
      {"[1,]", "line 1 column 4"},
      {"\"\\uD800 secret\"", "line 1 column 8"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_TRUE(parsed.error().ends_with(" at " + c.place)) << parsed.error();
    EXPECT_EQ(parsed.error().find("secret"), std::string::npos) << parsed.error();
    EXPECT_EQ(parsed.error().find("tru"), std::string::npos) << parsed.error();
    // Every byte of the message is checked, so raw controls or ill-formed bytes from the input
    // cannot appear.
    for (char ch : parsed.error()) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << parsed.error();
  }
}

TEST(ParseJson, HugeNumbers) {
  const auto big_integer = parse_json("123456789012345678901234567890");
  ASSERT_TRUE(big_integer);
  // An integer too large for 64 bits becomes a double instead of failing. 1e400 overflows double
  // and is refused, while 1e-400 underflows and is accepted.
  EXPECT_TRUE(big_integer->is_number_float());
  const auto overflow = parse_json("[1e400]");
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error(), "number out of range at line 1 column 6");
  EXPECT_TRUE(parse_json("1e-400"));
}

TEST(DumpJson, NeverThrowsOnIllFormedText) {
  nlohmann::json value = {{"t", std::string("a\xFF" "b")}};
  // The invalid byte comes out as U+FFFD rather than making the writer throw.
  EXPECT_EQ(dump_json(value), "{\"t\":\"a\xEF\xBF\xBD" "b\"}");
  // A second argument of 2 gives indented, multi-line output.
  EXPECT_EQ(dump_json(nlohmann::json::array({1, 2}), 2), "[\n  1,\n  2\n]");
}

TEST(AppendJsonString, Escaping) {
  std::string out;
  append_json_string(out, std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f \xC3\xA9\xF0\x9F\x8C\x8A\xFF", 22));
  EXPECT_EQ(out, "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f \xC3\xA9\xF0\x9F\x8C\x8A\xEF\xBF\xBD\"");
  // The same escaping as the JSON library's writer for valid text.
  const std::string sample = "tab\tquote\"nul" + std::string(1, '\0') + "\xE6\x97\xA5";
  out.clear();
  append_json_string(out, sample);
  EXPECT_EQ(out, dump_json(nlohmann::json(sample)));
}

// DEL and every C1 control come out escaped from both writers, so no raw
// control byte is left in a document, and the text reads back exactly.
TEST(JsonWriters, EscapeDelAndEveryC1Control) {
  // 0x7F is a single byte, while 0x80 to 0x9F are built as the two-byte form 0xC2 followed by the
  // code. The two characters after "b" must come out unescaped in both writers.
  for (unsigned code = 0x7F; code <= 0x9F; ++code) {
    const std::string control = code == 0x7F ? std::string("\x7f") : std::string{'\xC2', static_cast<char>(code)};
    const std::string text = "a" + control + "b\xC2\xA0\xC2\xBF";
    const std::string escaped = fmt::format("\"a\\u{:04x}b\xC2\xA0\xC2\xBF\"", code);
    std::string appended;
    append_json_string(appended, text);
    EXPECT_EQ(appended, escaped) << code;
    // The control also appears in the member name, so the escaping of names is checked as well.
    const std::string dumped = dump_json(nlohmann::json{{"k" + control, text}}, 2);
    EXPECT_EQ(dumped, fmt::format("{{\n  \"k\\u{:04x}\": {}\n}}", code, escaped)) << code;
    // Parsing the dumped text must give back the raw control, both in the key used for lookup and
    // in the value.
    EXPECT_EQ(parse_json(dumped)->at("k" + control), text) << code;
  }
}

}  // namespace
}  // namespace vlk
