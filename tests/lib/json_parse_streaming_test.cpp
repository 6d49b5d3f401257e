/*
 * Checks parse_json_streaming, which hands each element of the array at a JSON pointer to a
 * JsonElementSink. It returns the rest of the document with an empty array left in that place.
 * Collect records what the sink receives, and expect_same_as_whole_parse puts the streamed
 * elements back and compares the result with parse_json on the same text. Further tests cover a
 * non-array value at the pointer, a member given twice, and failing input, whose error must equal
 * the whole parse's error exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json_parse.hpp"

namespace vlk {
namespace {

using nlohmann::json;

// Keeps every list it is given; a list opened again starts a new entry.
class Collect final : public JsonElementSink {
 public:
  // Every begin_list starts a new inner vector, so each opening of the list keeps its own
  // elements, and element always appends to the newest one.
  void begin_list() override { lists.emplace_back(); }
  void element(json&& value) override {
    // An element arriving before any begin_list is reported as a test failure and dropped, so
    // back() is never called on an empty vector.
    if (lists.empty()) {
      ADD_FAILURE() << "an element before its list began";
      return;
    }
    lists.back().push_back(std::move(value));
  }
  std::vector<std::vector<json>> lists;
};

// The whole document parse_json gives equals the streamed skeleton with the
// last list's elements put back at the pointer.
void expect_same_as_whole_parse(const std::string& text, const std::string& pointer) {
  SCOPED_TRACE(text + " at " + pointer);
  Collect sink;
  auto skeleton = parse_json_streaming(text, pointer, sink);
  ASSERT_TRUE(skeleton.has_value()) << skeleton.error();
  // Every caller puts an array at the pointer, so at least one list must have been opened.
  ASSERT_FALSE(sink.lists.empty());
  // The skeleton must hold an empty array at the pointer. Only the last list's elements are put
  // back, which matches the whole parse, where a later duplicate member replaces an earlier one.
  json& list = (*skeleton)[json::json_pointer(pointer)];
  EXPECT_EQ(list, json::array());
  for (json& element : sink.lists.back()) list.push_back(std::move(element));
  EXPECT_EQ(*skeleton, *parse_json(text));
}

TEST(ParseJsonStreaming, ElementsOfTheArrayAtThePointerGoToTheSinkOneByOne) {
  // The cases cover arrays nested inside elements, a member path, the escapes ~1 and ~0 in pointer
  // tokens, the empty pointer for the root array, and the same names found off the path.
  expect_same_as_whole_parse(R"([{"page": 1}, [{"id": "a", "topics": [{"id": 1}]}, 7, "s", null, [1, [2]], {}]])", "/1");
  expect_same_as_whole_parse(R"({"meta": {"n": 2}, "data": {"items": [{"a": [1, 2]}, {"b": {"c": []}}]}, "z": [3]})",
                             "/data/items");
  expect_same_as_whole_parse(R"({"a/b": {"~x": [1, 2]}, "ab": [9]})", "/a~1b/~0x");
  expect_same_as_whole_parse(R"([1, {"k": [2]}, 3])", "");
  // The same names off the path are kept whole.
  expect_same_as_whole_parse(R"({"other": {"1": [5, 6]}, "list": {"1": [7, 8]}})", "/list/1");
  expect_same_as_whole_parse(R"([[0, [1, 2]], [3, 4]])", "/0/1");
  // Member "1" is written before "0", so the pointer must match by name, not by position.
  expect_same_as_whole_parse(R"({"1": [1], "0": [2]})", "/1");
}

TEST(ParseJsonStreaming, AnotherKindOfValueAtThePointerIsKept) {
  // At /1 these texts hold an object, nothing, null, or no member named "1". Each time the
  // document equals the whole parse, and begin_list is never called.
  for (const char* text : {R"([{"page": 1}, {"id": "a"}])", R"([{"page": 1}])", R"([0, null])", R"({"2": [1]})"}) {
    SCOPED_TRACE(text);
    Collect sink;
    const auto parsed = parse_json_streaming(text, "/1", sink);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, *parse_json(text));
    EXPECT_TRUE(sink.lists.empty());
  }
}

TEST(ParseJsonStreaming, AMemberGivenTwiceOpensTheListAgain) {
  const std::string text = R"({"list": [1, 2], "list": [3]})";
  Collect sink;
  ASSERT_TRUE(parse_json_streaming(text, "/list", sink).has_value());
  EXPECT_EQ(sink.lists, (std::vector<std::vector<json>>{{1, 2}, {3}}));

  Collect strict;
  // With reject_duplicate_keys the second "list" member fails the parse, and the error text must
  // be the same as the one parse_json gives.
  const auto refused = parse_json_streaming(text, "/list", strict, {.reject_duplicate_keys = true});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), parse_json(text, {.reject_duplicate_keys = true}).error());
}

TEST(ParseJsonStreaming, FailsAsTheWholeParseFails) {
  // The outer bracket and the one after 0 add two levels to the 127, reaching 129, one past the
  // 128-level limit that parse_json enforces.
  const std::string deep = "[0, [" + std::string(127, '[') + std::string(127, ']') + "]]";
  for (const std::string& text : {std::string(R"([{"page": 1}, [{"id": "a"}, {"id": )"), std::string("[0, [1, 2]] x"),
                                  deep, std::string("[0, [\"\\ud800\"]]")}) {
    SCOPED_TRACE(text);
    Collect sink;
    const auto streamed = parse_json_streaming(text, "/1", sink);
    const auto whole = parse_json(text);
    // Only success or failure must agree. When both succeed the values are not compared here.
    ASSERT_EQ(streamed.has_value(), whole.has_value());
    if (!whole) {
      EXPECT_EQ(streamed.error(), whole.error());
    }
  }
}

}  // namespace
}  // namespace vlk
