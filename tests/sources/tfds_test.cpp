/*
 * Tests for the TFDS catalog adapter: the overview-page request, how tfds_listing turns the page
 * text into records, and how tfds_to_dataset shortens a long list of headings. The listing tests
 * feed text directly, with no harness, so only parsing is exercised. Records are compared through
 * their JSON text, so a mismatch prints every field. The request test also runs list_tfds on a
 * saved page to check that one request is enough.
 */
#include "sources/tfds.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/adapter_harness.hpp"
#include "support/saved_pages.hpp"

namespace vlk {
namespace {

using namespace testing_support;

// Expected record for a catalog name. The URL is the catalog base with the name appended. The
// description is the heading text given, or absent when none is given, as for a name with no
// heading.
Dataset tfds_record(std::string name, std::optional<std::string> description = std::nullopt) {
  Dataset record = Dataset::new_(name, "https://www.tensorflow.org/datasets/catalog/" + name);
  record.description = std::move(description);
  return record;
}

// Each record becomes its JSON text, so comparing two vectors shows whole records when they
// differ.
std::vector<std::string> shown_all(const std::vector<Dataset>& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(shown(record));
  return out;
}

TEST(TfdsRequest, AsksForTheOverviewPageWithTheCatalogTimeout) {
  AdapterHarness harness;
  expect_request(tfds_request(harness.agent()), {.url = "https://www.tensorflow.org/datasets/catalog/overview",
                                                 .query = {},
                                                 .timeout = std::chrono::seconds(90)});
  harness.push_text(saved_page("tfds_overview.html"));
  // ASSERT ends the test here if the saved page fails to list, so the request count is only
  // checked after a successful parse.
  ASSERT_TRUE(list_tfds(harness.ctx()).has_value());
  EXPECT_EQ(harness.requests().size(), 1u);
}

TEST(TfdsListing, ReadsTheAllDatasetsPartOfTheSavedPage) {
  const auto records = tfds_listing(saved_page("tfds_overview.html"));
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  // cifar10 sits in the navigation before the listing; after_the_list after
  // its section's list end; overview, Cifar-100 and the empty name are no
  // dataset names. The escape bytes of a heading are blanked.
  EXPECT_EQ(shown_all(*records), shown_all({
                                     tfds_record("librispeech", "Audio"),
                                     tfds_record("speech_commands", "Audio"),
                                     tfds_record("mnist", "Image, Image classification"),
                                     tfds_record("imdb_reviews", "[1mText & language [0m"),
                                     tfds_record("wit_kaggle"),
                                 }));
}

TEST(TfdsListing, HeadingsAndNamesFollowTheListingRules) {
  struct Case {
    const char* name;
    std::string listing;
    std::vector<Dataset> expected;
  };
  // Records are one per name, and a name collects every heading it sits under, in page order,
  // joined with ", ". For example, "two" listed under A and again under B gives "A, B". An empty
  // expectation marks a fragment that must fail.
  const Case cases[] = {
      {"a section without a list end takes its items up to the next heading",
       R"(data-text="A"><a href="/datasets/catalog/one">x <a href="/datasets/catalog/two">)"
       R"(data-text="B"><a href="/datasets/catalog/two"></ul>)",
       {tfds_record("one", "A"), tfds_record("two", "A, B")}},
      {"listed twice under one heading keeps the heading twice",
       R"(data-text="A"><a href="/datasets/catalog/one"><a href="/datasets/catalog/one"></ul>)",
       {tfds_record("one", "A, A")}},
      {"names with upper case, hyphens, dots or non-ASCII letters are passed over",
       R"(data-text="A"><a href="/datasets/catalog/Mnist"><a href="/datasets/catalog/a-b">)"
       R"(<a href="/datasets/catalog/a.b"><a href="/datasets/catalog/caf&eacute;"><a href="/datasets/catalog/ok_2">)",
       {tfds_record("ok_2", "A")}},
      {"an item without a closing quote is passed over",
       R"(data-text="A"><a href="/datasets/catalog/one"><a href="/datasets/catalog/open)",
       {tfds_record("one", "A")}},
      {"a heading without a closing quote is skipped", R"(data-text=A <a href="/datasets/catalog/one)", {}},
      {"Uncategorized adds no heading, other case does",
       R"(data-text="Uncategorized"><a href="/datasets/catalog/one"></ul>)"
       R"(data-text="uncategorized"><a href="/datasets/catalog/one"></ul>)",
       {tfds_record("one", "uncategorized")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Prepending the all_datasets marker lets each case script only the section after it.
    const auto records = tfds_listing("<h2 id=\"all_datasets\">" + c.listing);
    // A fragment that yields no record is expected to fail with the shape error, not to give an
    // empty list.
    if (c.expected.empty()) {
      EXPECT_EQ(records.error(), FetchError::shape("no All Datasets listing on the overview page"));
    } else {
      ASSERT_TRUE(records.has_value()) << records.error().fmt();
      EXPECT_EQ(shown_all(*records), shown_all(c.expected));
    }
  }
}

// A heading outside the marked section and a marked section with no items both count as a changed
// layout. A 404 answer passes through as a status error instead.
TEST(TfdsListing, APageWithoutTheListingMarkerIsAChangedLayout) {
  const std::string elsewhere = R"(<h3 data-text="Image"><a href="/datasets/catalog/mnist"></ul>)";
  EXPECT_EQ(tfds_listing(elsewhere).error(), FetchError::shape("no All Datasets listing on the overview page"));
  EXPECT_EQ(tfds_listing("<h2 id=\"all_datasets\">All Datasets</h2><p>Coming soon</p>").error(),
            FetchError::shape("no All Datasets listing on the overview page"));

  AdapterHarness failing;
  failing.push_status(404);
  EXPECT_EQ(list_tfds(failing.ctx()).error(), FetchError::status(404));
}

TEST(TfdsRecord, LongHeadingListsAreCutLikeEveryDescription) {
  // Sixty headings of 20 characters joined by ", " come to 60*20 + 59*2 = 1318 characters, well
  // past the cut.
  const std::vector<std::string> headings(60, "Image classification");
  const auto record = tfds_to_dataset("mnist", headings);
  ASSERT_TRUE(record.has_value());
  ASSERT_TRUE(record->description.has_value());
  EXPECT_TRUE(record->description->ends_with("..."));
  // Only the ending and an upper bound are checked, not the exact cut point.
  EXPECT_LE(record->description->size(), 323u);
}

}  // namespace
}  // namespace vlk
