/*
 * Tests the Eurostat table-of-contents adapter: the request it builds, field unquoting,
 * day.month.year date parsing, the reader that turns tab-separated rows into Dataset records, and
 * the listing call that downloads the text and reads it. read_all drains the reader until next()
 * returns an empty optional. descriptions_of keeps only each record's description, so a test can
 * compare folder paths on their own. Folder rows yield no record. Their titles, at the depth given
 * by the spaces inside the quotes, form a path that later rows put after their code in the
 * description.
 */
#include "sources/eurostat.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using namespace testing_support;

// The reader skips the first line whatever it holds, as LineEndsHeaderAndLastLine shows, so each
// test prepends this line to keep its first row from being lost.
constexpr std::string_view HEADER = "\"title\"\t\"code\"\t\"type\"\t\"last update of data\"\t\"last table structure change\"\n";

// The record URL the adapter is expected to build from a row's code: the data browser table view,
// with the code placed between fixed parts.
std::string view_of(std::string_view code) {
  return "https://ec.europa.eu/eurostat/databrowser/view/" + std::string(code) + "/default/table";
}

// next() hands back an optional record; each one is moved out until the reader returns an empty
// optional.
std::vector<Dataset> read_all(std::string_view text) {
  std::vector<Dataset> records;
  EurostatTocReader reader = parse_eurostat_toc(text);
  while (auto record = reader.next()) records.push_back(std::move(*record));
  return records;
}

std::vector<std::optional<std::string>> descriptions_of(const std::vector<Dataset>& records) {
  std::vector<std::optional<std::string>> out;
  for (const Dataset& record : records) out.push_back(record.description);
  return out;
}

// Expects the text form of the table of contents with lang=en and a 90 second timeout, built from
// the harness agent.
TEST(EurostatRequest, AsksForTheEnglishTableOfContentsWithTheCatalogTimeout) {
  AdapterHarness harness;
  expect_request(build_eurostat_request(harness.agent()),
                 {.url = "https://ec.europa.eu/eurostat/api/dissemination/catalogue/toc/txt",
                  .query = {{"lang", "en"}},
                  .timeout = std::chrono::seconds(90)});
}

// Only quote runs touching both ends are removed, so inner quotes survive. Leading spaces mean the
// quote is not at the end, so the second field comes back whole. A field made only of quotes
// becomes empty.
TEST(EurostatField, RemovesQuoteRunsAtBothEndsOnly) {
  EXPECT_EQ(eurostat_field("\"\"a \"b\" c\"\""), "a \"b\" c");
  EXPECT_EQ(eurostat_field("  \"x\"  "), "  \"x\"  ");
  EXPECT_EQ(eurostat_field("\"\"\""), "");
  EXPECT_EQ(eurostat_field(""), "");
}

// Day and month of one or two digits are padded to two, and the result is year-month-day:
// "3.1.2025" becomes "2025-01-03". A fourth dot part is ignored. "123.4.99" shows that digit
// counts are not checked. A sign, a letter, an empty part or fewer than three parts give nullopt.
TEST(EurostatDate, DayMonthYearWithTwoDigitDayAndMonth) {
  struct Case {
    const char* field;
    std::optional<std::string> date;
  };
  const Case cases[] = {
      {"03.10.2025", "2025-10-03"}, {"3.1.2025", "2025-01-03"},   {"03.10.2025.1", "2025-10-03"},
      {"123.4.99", "99-04-123"},    {"2025-10-03", std::nullopt}, {"", std::nullopt},
      {" ", std::nullopt},          {"03.10.", std::nullopt},     {"03.10", std::nullopt},
      {"03..2025", std::nullopt},   {"o3.10.2025", std::nullopt}, {"03.10.+2025", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(eurostat_date(c.field), c.date) << c.field;
}

// Depth is the count of leading spaces inside the quotes, four per level: Economy 0, Prices 1,
// Harmonised 2, HICP monthly 3. The path starts at depth 1, so the theme is left out. Parts are
// joined with " > " and &amp; is decoded. The seven rows hold four folders and give three records.
TEST(EurostatToc, FoldersGiveTheTopicPathOfTheRowsBelowThem) {
  const std::string text = std::string(HEADER) +
                           "\"Economy\"\t\"eco\"\t\"folder\"\t\t\n"
                           "\"    Prices\"\t\"prc\"\t\"folder\"\t\t\n"
                           "\"        Harmonised &amp; indices\"\t\"hicp\"\t\"folder\"\t\t\n"
                           "\"            HICP monthly\"\t\"prc_hicp_midx\"\t\"dataset\"\t\"15.01.2025\"\t\n"
                           "\"    Right below the theme\"\t\"top_x\"\t\"table\"\t\t\n"
                           "\"    Trade\"\t\"trd\"\t\"folder\"\t\t\n"
                           "\"        Exports\"\t\"ext_x\"\t\"dataset\"\t\"1.2.2024\"\t\n";
  const auto records = read_all(text);
  // ASSERT rather than EXPECT because records[2] is read below.
  ASSERT_EQ(records.size(), 3u);

  Dataset hicp = Dataset::new_("HICP monthly", view_of("prc_hicp_midx"));
  hicp.description = "prc_hicp_midx: Prices > Harmonised & indices";
  hicp.publisher = "Eurostat";
  hicp.updated = "2025-01-15";
  EXPECT_EQ(shown(records[0]), shown(hicp));

  // A row at depth 1 closes every folder below the theme.
  Dataset top = Dataset::new_("Right below the theme", view_of("top_x"));
  // No description is set: with every folder under the theme closed, the path is empty, and the
  // record gets no description at all rather than the bare code.
  top.publisher = "Eurostat";
  EXPECT_EQ(shown(records[1]), shown(top));
  // Trade, at depth 1, replaced Prices, so Exports carries Trade alone.
  EXPECT_EQ(records[2].description, "ext_x: Trade");
  // "1.2.2024" is day 1, month 2, padded to 2024-02-01.
  EXPECT_EQ(records[2].updated, "2024-02-01");
}

// The depths fit integer division of the spaces by four (6 gives 1, 12 gives 3). Unquoted fields
// read the same as quoted ones. A2 has its spaces outside the quotes, so it sits at depth 0 in
// place of the theme, and x2 under it gets no path.
TEST(EurostatToc, DepthCountsSpacesInsideTheQuotesOnly) {
  const std::string text = std::string(HEADER) +
                           "\"Theme\"\tt\tfolder\n"
                           "\"      A\"\ta\tfolder\n"            // 6 spaces: depth 1
                           "\"        B\"\tb\tfolder\n"          // 8 spaces: depth 2
                           "\"            x1\"\tx1\tdataset\n"   // depth 3
                           "    \"A2\"\ta2\tfolder\n"            // spaces outside quotes: depth 0
                           "\"    x2\"\tx2\tdataset\n";          // the stack holds A2 alone
  EXPECT_EQ(descriptions_of(read_all(text)),
            (std::vector<std::optional<std::string>>{"x1: A > B", std::nullopt}));
}

// A row that makes no record still closes folders at its depth and deeper, so the pdf row ends B.
// A line with too few fields is dropped before any depth is taken, so A stays open for x1.
// "Dataset" with a capital letter is not taken as a record type, yet it still closes A.
TEST(EurostatToc, OtherRowsCloseFoldersAndShortLinesChangeNothing) {
  const std::string text = std::string(HEADER) +
                           "Theme\tt\tfolder\n"
                           "\"    A\"\ta\tfolder\n"
                           "\"        B\"\tb\tfolder\n"
                           "\"        a pdf\"\tp\tpdf\n"        // closes B
                           "\"    short line\"\tonly two\n"     // too few fields: closes nothing
                           "\"        x1\"\tx1\tdataset\n"
                           "\"    a note\"\tn\tDataset\n"       // unknown type (case), closes A
                           "\"    x2\"\tx2\ttable\n";
  EXPECT_EQ(descriptions_of(read_all(text)),
            (std::vector<std::optional<std::string>>{"x1: A", std::nullopt}));
}

// Records are keyed by code: the second demo_pjan row gives nothing, and the first keeps the path
// "First". A code with a space is refused, yet it still counts as seen, so its repeat is also
// skipped. Only Population and Other come out.
TEST(EurostatToc, ACodeSeenBeforeGivesNoSecondRecord) {
  const std::string text = std::string(HEADER) +
                           "Theme\tt\tfolder\n"
                           "\"    First\"\tf\tfolder\n"
                           "\"        Population\"\tdemo_pjan\tdataset\n"
                           "\"    Second\"\ts\tfolder\n"
                           "\"        Population again\"\tdemo_pjan\ttable\n"
                           "\"        Broken\"\t\"bad code\"\tdataset\n"   // refused by finish, code seen
                           "\"        Broken twice\"\t\"bad code\"\tdataset\n"
                           "\"        Other\"\tdemo_other\tdataset\n";
  const auto records = read_all(text);
  EXPECT_EQ(titles_of(records), (std::vector<std::string>{"Population", "Other"}));
  EXPECT_EQ(records[0].description, "demo_pjan: First");
}

TEST(EurostatToc, LineEndsHeaderAndLastLine) {
  // The header is never read, even when it looks like a row; CR LF reads like LF;
  // a last line without a line feed counts.
  const std::string text =
      "Header\th0\tdataset\r\n"
      "\"One\"\t\"c1\"\t\"dataset\"\t\"01.02.2023\"\r\n"
      "Two\tc2\ttable\t01.02.2023";
  const auto records = read_all(text);
  EXPECT_EQ(titles_of(records), (std::vector<std::string>{"One", "Two"}));
  // A quoted date and an unquoted one on a line without a final line feed parse alike.
  EXPECT_EQ(records[0].updated, "2023-02-01");
  EXPECT_EQ(records[1].updated, "2023-02-01");
}

// A dot in a code is kept. The long folder title is cut at a word boundary with "..." appended, so
// the 300-character word is dropped whole and not split.
TEST(EurostatToc, OddCodesAndLongPathsGoThroughTheCleaningCut) {
  const std::string text = std::string(HEADER) +
                           "Theme\tt\tfolder\n"
                           "\"    Tables\"\ttb\tfolder\n"
                           "\"        dotted\"\t\"ab.c\"\tdataset\n"
                           "\"    " + std::string("words ") + std::string(60, 'x') + " " + std::string(300, 'y') +
                           " tail\"\tlong\tfolder\n"
                           "\"        long path\"\tlp_1\tdataset\n";
  const auto records = read_all(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].description, "ab.c: Tables");
  const std::string expected = "lp_1: words " + std::string(60, 'x') + "...";
  EXPECT_EQ(records[1].description, expected);
}

// push_text queues one response body for the harness transport; list_eurostat sends one request
// and reads the body as text.
TEST(EurostatListing, ReadsTheDownloadedTextAndFailsWithoutDatasets) {
  AdapterHarness harness;
  harness.push_text(std::string(HEADER) + "Theme\tt\tfolder\n\"    A\"\ta\tfolder\n\"        x1\"\tx1\tdataset\n");
  const auto records = list_eurostat(harness.ctx());
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  EXPECT_EQ(titles_of(*records), std::vector<std::string>{"x1"});
  ASSERT_EQ(harness.requests().size(), 1u);
  EXPECT_TRUE(harness.requests()[0].headers.empty());  // read as text, no Accept of its own

  // A header only, an empty body, and a body whose only row makes no record all end in the same
  // shape error rather than an empty list.
  for (const std::string& body : {std::string(HEADER), std::string(), std::string(HEADER) + "x\ty\tpdf\n"}) {
    AdapterHarness empty;
    empty.push_text(body);
    EXPECT_EQ(list_eurostat(empty.ctx()).error(), FetchError::shape("no datasets in the table of contents"));
  }

  AdapterHarness failing;
  // An HTTP failure status reaches the caller as FetchError::status with the same code.
  failing.push_status(503);
  EXPECT_EQ(list_eurostat(failing.ctx()).error(), FetchError::status(503));
}

}  // namespace
}  // namespace vlk
