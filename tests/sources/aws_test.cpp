/*
 * Checks the AWS registry adapter, which scrapes the registry's HTML home page instead of calling
 * a JSON service. aws_listing splits a page into dataset blocks and parses each one with
 * parse_aws_registry_block. A block needs the id's closing quote followed by class="dataset" and a
 * title link. Its description is the first paragraph with real text. list_aws fetches the page
 * through the harness and turns a page with no usable block, or an error status, into a
 * FetchError.
 */
#include "sources/aws.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/adapter_harness.hpp"
#include "support/saved_pages.hpp"

namespace vlk {
namespace {

using namespace testing_support;

// The record address is the registry root plus the id and a trailing slash.
Dataset aws_record(std::string title, std::string id, std::optional<std::string> description = std::nullopt) {
  Dataset record = Dataset::new_(title, "https://registry.opendata.aws/" + id + "/");
  record.description = std::move(description);
  return record;
}

TEST(AwsRequest, AsksForTheRegistryHomePageWithTheCatalogTimeout) {
  AdapterHarness harness;
  // This is a one-shot catalog fetch, so it gets the longer 90-second timeout and no query.
  expect_request(aws_request(harness.agent()),
                 {.url = "https://registry.opendata.aws/", .query = {}, .timeout = std::chrono::seconds(90)});

  harness.push_text(saved_page("aws_registry.html"));
  ASSERT_TRUE(list_aws(harness.ctx()).has_value());
  ASSERT_EQ(harness.requests().size(), 1u);
  // No extra headers are sent with the page request.
  EXPECT_TRUE(harness.requests()[0].headers.empty());
}

TEST(AwsListing, ReadsEveryDatasetBlockOfTheSavedPage) {
  const auto records = aws_listing(saved_page("aws_registry.html"));
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  const std::vector<Dataset> expected = {
      aws_record("NOAA Geostationary Operational Environmental Satellites (GOES) 16, 17 & 18", "noaa-goes",
                 "GOES satellites provide continuous weather imagery and monitoring of meteorological and space "
                 "environment data."),
      aws_record("Sentinel-2", "sentinel-2",
                 "The Sentinel-2 mission is a land monitoring constellation of two satellites."),
      // The escape bytes of the link text are blanked: nothing can steer the terminal.
      aws_record("[31mRed [0m tide observations", "red-tide"),
      aws_record("Common Crawl", "common-crawl"),
  };
  ASSERT_EQ(records->size(), expected.size());
  // The records are compared through shown, one index at a time, so a mismatch names its position.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown((*records)[i]), shown(expected[i])) << i;
}

TEST(AwsBlock, TheDatasetClassMustFollowTheIdAndATitleLinkIsRequired) {
  struct Case {
    const char* name;
    const char* block;
    std::optional<Dataset> expected;
  };
  // Each block starts just after the opening quote of the id. Only white space may come between
  // the id's closing quote and class="dataset", and the class value must match exactly.
  const Case cases[] = {
      {"white space before the class", "a\"\n\t class=\"dataset\"><h3><a href=\"/a/\">A</a></h3>", aws_record("A", "a")},
      {"another attribute first", "a\" data-x=\"1\" class=\"dataset\"><h3><a href=\"/a/\">A</a></h3>", std::nullopt},
      {"another class value", "a\" class=\"dataset-list\"><h3><a href=\"/a/\">A</a></h3>", std::nullopt},
      {"no closing quote of the id", "a class=dataset", std::nullopt},
      {"no title link", "a\" class=\"dataset\"><h3>A</h3><p>text</p>", std::nullopt},
      {"a title link without its end", "a\" class=\"dataset\"><h3><a href=\"/a/\">A</h3>", std::nullopt},
      {"an id with a space is refused by finish", "a b\" class=\"dataset\"><h3><a href=\"/a/\">A</a></h3>",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(parse_aws_registry_block(c.block)), shown(c.expected));
  }
}

TEST(AwsBlock, TheDescriptionIsTheFirstParagraphThatSaysSomething) {
  const std::string head = "x\" class=\"dataset\"><h3><a href=\"/x/\">X</a></h3>";
  struct Case {
    const char* name;
    std::string paragraphs;
    std::optional<std::string> description;
  };
  // A paragraph is skipped if its only content is a span or a lone link, if it has only
  // punctuation or entities, or if it is never closed. A link with text around it counts as text,
  // and letters of any script count.
  const Case cases[] = {
      {"a badge paragraph first", "<p><span>tag</span></p><p>Plain text.</p>", "Plain text."},
      {"a lone link first", "<p> <a href=\"/l\">link</a> </p><p>Plain text.</p>", "Plain text."},
      {"a link inside text is no lone link", "<p><a href=\"/l\">Link</a> and text</p>", "Link and text"},
      {"only punctuation", "<p>--</p><p>&mdash; !</p>", std::nullopt},
      {"a paragraph without its end is passed over", "<p>open<p>Closed.</p>", "Closed."},
      {"no paragraph at all", "<div>text</div>", std::nullopt},
      {"letters of any script", "<p>¿Qué?</p>", "¿Qué?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = parse_aws_registry_block(head + c.paragraphs);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->description, c.description);
  }
}

TEST(AwsListing, APageWithoutAUsableBlockIsAChangedLayout) {
  // A maintenance page and a page whose only block has another class both mean the layout changed.
  for (const char* page : {"<html><body>Maintenance</body></html>",
                           "<div id=\"a\" class=\"other\"><h3><a href=\"/a/\">A</a></h3></div>"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(aws_listing(page).error(), FetchError::shape("no dataset blocks on the registry page"));
  }

  AdapterHarness failing;
  // An error status passes through as a status error, not a shape error.
  failing.push_status(503);
  EXPECT_EQ(list_aws(failing.ctx()).error(), FetchError::status(503));
}

}  // namespace
}  // namespace vlk
