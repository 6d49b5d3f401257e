#include "support/dataset_json.hpp"
#include "lib/dataset.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lib/json_parse.hpp"

namespace vlk {
namespace {

std::string to_json(const Dataset& record) {
  std::string out;
  write_dataset_json(record, out);
  return out;
}

std::expected<Dataset, std::string> read_text(std::string_view text) {
  auto parsed = parse_json(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error());
  return read_dataset(*parsed);
}

TEST(DatasetNew, CleansTitleAndTrimsUrl) {
  const Dataset record = Dataset::new_("  <b>Air quality</b>  ", " \n https://example.org/aq \n");
  EXPECT_EQ(record.title, "Air quality");
  EXPECT_EQ(record.url, "https://example.org/aq");
  Dataset expected;
  expected.title = "Air quality";
  expected.url = "https://example.org/aq";
  EXPECT_EQ(record, expected);
  // Stray bytes in a url become U+FFFD, so the record always writes and reads back as it is.
  EXPECT_EQ(Dataset::new_("T", "https://x/\xFF").url, "https://x/\uFFFD");
}

TEST(DatasetWithDescription, SetsReplacesAndClears) {
  Dataset record = Dataset::new_("T", "https://x").with_description("  <p>Daily   values</p> ");
  EXPECT_EQ(record.description, "Daily values");
  record = std::move(record).with_description(std::nullopt);
  EXPECT_EQ(record.description, std::nullopt);
  record = std::move(record).with_description("kept");
  record = std::move(record).with_description("<br> <p> </p>");
  EXPECT_EQ(record.description, std::nullopt);
  record = std::move(record).with_description(std::string(500, 'a'));
  ASSERT_TRUE(record.description);
  EXPECT_EQ(record.description->size(), 323u);
}

TEST(DatasetFinish, RejectsBadTitlesAndUrls) {
  const auto finished = [](std::string_view title, std::string_view url) {
    Dataset record = Dataset::new_(title, url);
    record.url = std::string(url);  // test the url exactly as given
    return Dataset::finish(std::move(record)).has_value();
  };
  EXPECT_TRUE(finished("T", "https://example.org/x"));
  EXPECT_TRUE(finished("T", "http://example.org/x"));
  EXPECT_TRUE(finished("T", "httpfoo"));
  EXPECT_TRUE(finished("T", "https://example.org/\xC3\xA9"));
  EXPECT_FALSE(finished("<br>", "https://example.org"));
  EXPECT_FALSE(finished("", "https://example.org"));
  EXPECT_FALSE(finished("T", "ftp://example.org"));
  EXPECT_FALSE(finished("T", "HTTPS://example.org"));
  EXPECT_FALSE(finished("T", "https://example.org/a b"));
  EXPECT_FALSE(finished("T", "https://example.org/a\tb"));
  EXPECT_FALSE(finished("T", "https://example.org/a\xC2\xA0" "b"));
  EXPECT_FALSE(finished("T", "https://example.org/a\xE3\x80\x80" "b"));
  EXPECT_FALSE(finished("T", "https://example.org/a\x7F"));
  EXPECT_FALSE(finished("T", "https://example.org/a\xC2\x85"));
  EXPECT_FALSE(finished("T", "htt"));
  EXPECT_FALSE(finished("T", ""));
}

TEST(DatasetJson, WritesMembersInFieldOrder) {
  Dataset record = Dataset::new_("Title", "https://x");
  EXPECT_EQ(to_json(record), R"({"title":"Title","url":"https://x"})");
  record.aliases = {};
  record.size_bytes = 0;
  EXPECT_EQ(to_json(record), R"({"title":"Title","url":"https://x","size_bytes":0})");

  Dataset full;
  full.title = "T \"q\"";
  full.url = "https://u";
  full.description = "d\n";
  full.publisher = "p";
  full.doi = "10.1000/x";
  full.license = "CC-BY-4.0";
  full.updated = "2021-03-04";
  full.size_bytes = 18446744073709551615u;
  full.popularity = 7;
  full.aliases = {"https://a", "b/\u00e9"};
  EXPECT_EQ(to_json(full),
            "{\"title\":\"T \\\"q\\\"\",\"url\":\"https://u\",\"description\":\"d\\n\",\"publisher\":\"p\","
            "\"doi\":\"10.1000/x\",\"license\":\"CC-BY-4.0\",\"updated\":\"2021-03-04\","
            "\"size_bytes\":18446744073709551615,\"popularity\":7,\"aliases\":[\"https://a\",\"b/\u00e9\"]}");
  // Reading back a written record gives an equal record; the value form agrees.
  const auto back = read_text(to_json(full));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, full);
  EXPECT_EQ(read_dataset(dataset_to_json(full)), full);
  EXPECT_EQ(dataset_to_json(Dataset::new_("a", "b")).size(), 2u);
}

TEST(DatasetReader, AcceptsAndRejects) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {R"({"title":"t","url":"u","score":{"deep":[1,2]}})", nullptr},
      {R"({"url":"u","title":"t","doi":null,"size_bytes":null,"popularity":5})", nullptr},
      {R"({"title":"t","url":"u","title":"again"})", "duplicate member name at line 1 column 24"},
      {R"({"title":"t"})", "missing field `url`"},
      {R"({"doi":"x"})", "missing field `title`"},
      {R"({"Title":"t","url":"u"})", "missing field `title`"},
      {R"({"title":"t","url":"u","size_bytes":-1})", "invalid value: negative integer, expected u64"},
      {R"({"title":"t","url":"u","size_bytes":1.5})", "invalid type: floating point, expected u64"},
      {R"({"title":"t","url":"u","size_bytes":"12"})", "invalid type: string, expected u64"},
      {R"({"title":"t","url":"u","aliases":null})", "invalid type: null, expected a sequence"},
      {R"({"title":"t","url":"u","aliases":["a",1]})", "invalid type: integer, expected a string"},
      {R"({"title":null,"url":"u"})", "invalid type: null, expected a string"},
      {R"({"title":"t","url":"u","license":true})", "invalid type: boolean, expected a string"},
      {R"(["t","u"])", "invalid type: sequence, expected struct Dataset"},
      {R"("t")", "invalid type: string, expected struct Dataset"},
      {R"(null)", "invalid type: null, expected struct Dataset"},
  };
  for (const auto& c : cases) {
    const auto read = read_text(c.json);
    if (c.error == nullptr) {
      EXPECT_TRUE(read) << c.json << ": " << read.error();
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error(), c.error) << c.json;
    }
  }
  const auto read = read_text(R"({"url":"u","title":"  <b>raw</b> ","doi":null,"popularity":5,"aliases":[]})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, "  <b>raw</b> ");  // taken as stored
  EXPECT_EQ(read->doi, std::nullopt);
  EXPECT_EQ(read->popularity, 5u);
  EXPECT_TRUE(read->aliases.empty());
}

}  // namespace
}  // namespace vlk
