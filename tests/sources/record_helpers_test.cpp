#include "sources/record_helpers.hpp"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vlk {
namespace {

TEST(UnixDay, SecondsAndMillisecondsGiveTheUtcDay) {
  const struct {
    std::uint64_t time;
    const char* day;
  } cases[] = {
      {0, "1970-01-01"},
      {86'399, "1970-01-01"},
      {86'400, "1970-01-02"},
      {951'782'400, "2000-02-29"},               // leap day, seconds
      {1'700'000'000, "2023-11-14"},
      {1'700'000'000'000, "2023-11-14"},         // the same instant in milliseconds
      {100'000'000'000, "5138-11-16"},           // the boundary itself is seconds
      {100'000'000'001, "1973-03-03"},           // just above it is milliseconds
  };
  for (const auto& c : cases) EXPECT_EQ(unix_day(c.time), c.day) << c.time;
}

// Seconds end at 1e11 (year 5138), so only milliseconds reach the year 9999;
// microseconds read as milliseconds land far beyond it, where the year used
// to wrap into a plausible date.
TEST(UnixDay, DaysPastTheYear9999GiveNoDate) {
  const struct {
    std::uint64_t time;
    std::optional<std::string> day;
  } cases[] = {
      {253'402'214'400'000, "9999-12-31"},                 // its first millisecond
      {253'402'300'799'999, "9999-12-31"},                 // its last millisecond
      {253'402'300'800'000, std::nullopt},                 // 10000-01-01
      {1'700'000'000'000'000, std::nullopt},               // 2023-11-14 in microseconds
      {999'999'999'999'999'999, std::nullopt},             // used to print 8210-08-10
      {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(unix_day(c.time), c.day) << c.time;
}

TEST(MarkdownDescription, PlainTextCutLikeAnyDescription) {
  const Dataset base = Dataset::new_("t", "https://example.org/");
  EXPECT_EQ(with_markdown_description(base, "# Title\n\nSome **bold** [link](https://x.org) text.").description,
            "Title Some bold link text.");
  EXPECT_FALSE(with_markdown_description(base, "   \n\n").description.has_value());
  EXPECT_FALSE(with_markdown_description(base, std::nullopt).description.has_value());
  const std::string long_text(400, 'a');
  EXPECT_EQ(with_markdown_description(base, long_text).description->size(), 320u + 3u);
}

TEST(FirstJsonField, TheFirstPlaceThatReadsWins) {
  const auto value = nlohmann::json::parse(R"({"a": "  ", "b": null, "c": "text", "d": 7, "e": "12"})");
  EXPECT_EQ(first_json_str(value, {"/a", "/b", "/c", "/d"}), "text");
  EXPECT_EQ(first_json_str(value, {"/d", "/c"}), "7");
  EXPECT_EQ(first_json_str(value, {"/a", "/missing"}), std::nullopt);
  EXPECT_EQ(first_json_u64(value, {"/c", "/e", "/d"}), 12u);
  EXPECT_EQ(first_json_u64(value, {"/a", "/c"}), std::nullopt);
  const auto numbers_first = nlohmann::json::parse(R"({"a": "  ", "b": null, "c": 7, "d": "later"})");
  EXPECT_EQ(first_json_str(numbers_first, {"/a", "/b", "/missing", "/c", "/d"}), "7");
  EXPECT_EQ(first_json_str(numbers_first, {"/d", "/c"}), "later");
  EXPECT_EQ(first_json_str(numbers_first, {"/a", "/b"}), std::nullopt);
}

}  // namespace
}  // namespace vlk
