/*
 * Checks print_json on stdout. Keys are sorted, the output is compact with a trailing newline into
 * a pipe and indented by two spaces on a terminal, and control characters inside strings are
 * escaped.
 */
#include <gtest/gtest.h>

#include "output/json_print.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace {

using output_testing::OutputCapture;

// Holds a nested array, empty containers and a non-ASCII string, so both layouts show how each
// kind is written.
const nlohmann::json sample_document() {
  return nlohmann::json{{"schema", "velkaris-x/1"},
                        {"count", 2},
                        {"items", {1, "two"}},
                        {"empty_list", nlohmann::json::array()},
                        {"empty_object", nlohmann::json::object()},
                        {"name", "caf\u00e9"}};
}

TEST(PrintJson, CompactWithSortedKeysThroughAPipe) {
  OutputCapture capture(StdStream::Stdout, /*terminal=*/false);
  ASSERT_TRUE(print_json(ColorChoice::Auto, sample_document()));
  EXPECT_EQ(capture.text(),
            "{\"count\":2,\"empty_list\":[],\"empty_object\":{},\"items\":[1,\"two\"],\"name\":\"caf\u00e9\","
            "\"schema\":\"velkaris-x/1\"}\n");
}

// The indented form appears here even with colour set to Never, and empty containers stay on one
// line.
TEST(PrintJson, IndentedByTwoSpacesOnATerminal) {
  OutputCapture capture(StdStream::Stdout, /*terminal=*/true);
  ASSERT_TRUE(print_json(ColorChoice::Never, sample_document()));
  EXPECT_EQ(capture.text(),
            "{\n"
            "  \"count\": 2,\n"
            "  \"empty_list\": [],\n"
            "  \"empty_object\": {},\n"
            "  \"items\": [\n"
            "    1,\n"
            "    \"two\"\n"
            "  ],\n"
            "  \"name\": \"caf\u00e9\",\n"
            "  \"schema\": \"velkaris-x/1\"\n"
            "}\n");
}

TEST(PrintJson, ControlCharactersInStringsStayEscaped) {
  OutputCapture capture(StdStream::Stdout, /*terminal=*/false);
  ASSERT_TRUE(print_json(ColorChoice::Never, nlohmann::json{{"t", "a\x1b[31mb"}}));
  EXPECT_EQ(capture.text(), "{\"t\":\"a\\u001b[31mb\"}\n");
}

}  // namespace
}  // namespace vlk
