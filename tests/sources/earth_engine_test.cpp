/*
 * Tests the Earth Engine adapter, which fetches one HTML catalog page and scrapes dataset cards
 * from it. earth_engine_listing splits the page at an exact card marker and passes each card's
 * text to parse_earth_engine_card with a shared seen set, so each id yields at most one record.
 * nth_nonblank_line picks provider lines out of the caption comment. A page with no kept card is a
 * shape failure.
 */
#include "sources/earth_engine.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "support/adapter_harness.hpp"
#include "support/saved_pages.hpp"

namespace vlk {
namespace earth_engine_test {

using namespace testing_support;

// Prefix of every record URL; the card id is appended to it.
constexpr std::string_view LANDING = "https://developers.google.com/earth-engine/datasets/catalog/";

// Builds an expected record with optional description and publisher.
Dataset ee_record(std::string title, std::string_view id, std::optional<std::string> description = std::nullopt,
                  std::optional<std::string> publisher = std::nullopt) {
  Dataset record = Dataset::new_(title, std::string(LANDING) + std::string(id));
  record.description = std::move(description);
  record.publisher = std::move(publisher);
  return record;
}

// One card's text as it follows the card marker.
std::string card(std::string_view id, std::string_view body) { return std::string(id) + "\" " + std::string(body); }

// The catalog request has no query and a 90-second timeout, and listing the saved page costs
// exactly one fetch.
TEST(EarthEngineRequest, AsksForTheCatalogPageWithTheCatalogTimeout) {
  AdapterHarness harness;
  expect_request(earth_engine_request(harness.agent()),
                 {.url = "https://developers.google.com/earth-engine/datasets/catalog",
                  .query = {},
                  .timeout = std::chrono::seconds(90)});
  harness.push_text(saved_page("earth_engine_catalog.html"));
  ASSERT_TRUE(list_earth_engine(harness.ctx()).has_value());
  EXPECT_EQ(harness.requests().size(), 1u);
}

// The expected records show provider lines joined by ", " into the publisher.
TEST(EarthEngineListing, ReadsEveryCardOfTheSavedPage) {
  const auto records = earth_engine_listing(saved_page("earth_engine_catalog.html"));
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  const std::vector<Dataset> expected = {
      ee_record("Harmonized Sentinel-2 MSI: MultiSpectral Instrument, Level-2A", "COPERNICUS/S2_SR_HARMONIZED",
                "After 2022-01-25, Sentinel-2 scenes with PROCESSING_BASELINE '04.00' or above have their DN range "
                "shifted by 1000.",
                "European Union/ESA/Copernicus"),
      ee_record("MOD13Q1.061 Terra Vegetation Indices 16-Day Global 250m & NDVI", "MODIS/061/MOD13Q1",
                "The Terra MODIS Vegetation Indices version 6.1 data are generated every 16 days.",
                "NASA LP DAAC at the, USGS EROS Center"),
      // The terminal escape sequences of the title are blanked; the snippet
      // has no "</td>" before the next card, so no description.
      ee_record("]0;pwned Night lights [0m composites", "NOAA/VIIRS/DNB"),
  };
  ASSERT_EQ(records->size(), expected.size());
  // Compares records by index through shown().
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown((*records)[i]), shown(expected[i])) << i;
}

// The caption comment's non-blank lines are Name, id/x, Provider A and Provider B. Lines from the
// third onward are trimmed and joined, giving "Provider A, Provider B". The title's &amp; is
// decoded, and the description's tags are stripped. A description needs both its snippet start and
// </td>, and a title needs data-text=" with a closing quote.
TEST(EarthEngineCard, IdTitleDescriptionAndCaptionPublisher) {
  const std::string caption = "<figcaption><!--\nName\n\nid/x\n  Provider A  \r\n\nProvider B\n--></figcaption>";
  struct Case {
    const char* name;
    std::string card;
    std::optional<Dataset> expected;
  };
  // With only two non-blank comment lines, no third line exists, so no publisher; a third line of
  // tags alone gives none either.
  const Case cases[] = {
      {"every part",
       card("A/B", "data-text=\"T &amp; U\" ee-dataset-description-snippet\"><b>D</b></td>" + caption),
       ee_record("T & U", "A/B", "D", "Provider A, Provider B")},
      {"two comment lines give no publisher",
       card("A", "data-text=\"T\"><figcaption><!--\nName\n\n   \nid\n--></figcaption>"), ee_record("T", "A")},
      {"a comment outside the caption", card("A", "data-text=\"T\"><!--\n1\n2\n3\n--><figcaption></figcaption>"),
       ee_record("T", "A")},
      {"a caption without a comment", card("A", "data-text=\"T\"><figcaption>1 2 3</figcaption>"),
       ee_record("T", "A")},
      {"a publisher of tags only", card("A", "data-text=\"T\"><figcaption><!--\n1\n2\n<br>\n--></figcaption>"),
       ee_record("T", "A")},
      {"a description start without its end", card("A", "data-text=\"T\" ee-dataset-description-snippet\">D"),
       ee_record("T", "A")},
      {"no title", card("A", "ee-dataset-description-snippet\">D</td>"), std::nullopt},
      {"a title without its closing quote", card("A", "data-text=\"T"), std::nullopt},
      {"no id", "no quote at all", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unordered_set<std::string> seen;
    EXPECT_EQ(shown(parse_earth_engine_card(c.card, seen)), shown(c.expected));
  }
}

// The id enters seen before the card is judged, so A's second, valid card is still rejected, while
// B is kept.
TEST(EarthEngineCard, AnIdIsSeenOnceEvenWhenItsFirstCardGivesNothing) {
  std::unordered_set<std::string> seen;
  EXPECT_FALSE(parse_earth_engine_card(card("A", "no title"), seen).has_value());
  EXPECT_FALSE(parse_earth_engine_card(card("A", "data-text=\"T\""), seen).has_value());
  EXPECT_TRUE(parse_earth_engine_card(card("B", "data-text=\"T\""), seen).has_value());
  EXPECT_EQ(seen, (std::unordered_set<std::string>{"A", "B"}));
}

// The index counts non-blank lines only (a, b, c), and surrounding spaces, tabs and \r are
// trimmed. An index past the end, or an empty list, gives nullopt.
TEST(NthNonblankLine, SkipsBlankLinesAndTrims) {
  const std::vector<std::string_view> lines = {"", " a ", "\t", "b", "  c\r", ""};
  EXPECT_EQ(nth_nonblank_line(lines, 0), std::optional<std::string_view>("a"));
  EXPECT_EQ(nth_nonblank_line(lines, 2), std::optional<std::string_view>("c"));
  EXPECT_EQ(nth_nonblank_line(lines, 3), std::nullopt);
  EXPECT_EQ(nth_nonblank_line({}, 0), std::nullopt);
}

// The second page has two markers, but A has no title and "B C" has a space in its id, so it fails
// like a page without markers.
TEST(EarthEngineListing, APageWithoutAKeptCardIsAChangedLayout) {
  const std::string marker = "data-label=\"toc-click-to-dataset-page ";
  for (const std::string& page : {std::string("<html>no cards</html>"),
                                  marker + "A\" no title here" + marker + "B C\" data-text=\"space in id\""}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(earth_engine_listing(page).error(), FetchError::shape("no dataset cards on the catalog page"));
  }
  // The marker must be exact: without its trailing space it is another label.
  EXPECT_FALSE(earth_engine_listing("data-label=\"toc-click-to-dataset-pageA\" data-text=\"T\"").has_value());

  // An HTTP 500 on the catalog fetch comes back as a status error.
  AdapterHarness failing;
  failing.push_status(500);
  EXPECT_EQ(list_earth_engine(failing.ctx()).error(), FetchError::status(500));
}

}  // namespace earth_engine_test
}  // namespace vlk
