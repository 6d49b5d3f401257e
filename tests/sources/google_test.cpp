/*
 * Checks the dataset-search page adapter, which scrapes an HTML results page. google_results finds
 * the AF_initDataCallback call keyed ds:0, cuts the first complete JSON value after data: with
 * leading_json_text, parses it, takes the row list at index 1 and maps each row with
 * google_result_to_dataset up to the limit. search_google adds the request and the check for
 * consent or traffic-block pages. google_date and google_size_bytes, which read a row's date and
 * byte-count texts, are also tested on their own.
 */
#include "sources/google.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/adapter_harness.hpp"
#include "support/saved_pages.hpp"

namespace vlk {
namespace {

using nlohmann::json;
using namespace testing_support;

// A results page whose ds:0 block carries `data` as written, followed by the
// rest of the script call.
std::string page_with(std::string_view data) {
  // The data is followed by more of the call, so the reader must stop after the first complete
  // value instead of at the end of the script.
  return "<html><script>AF_initDataCallback({key: 'ds:0', hash: '1', data:" + std::string(data) +
         ", sideChannel: {}});</script></html>";
}

// A row with the given title and URL at their usual places.
json row(std::string title, std::string url) {
  json inner = json::array();
  // Assigning index 1 of an empty json array pads index 0 with null, so the inner record holds the
  // title at [1][0] and the URL at [2][6][2], and the row keeps that record at its own index 2.
  inner[1] = json::array({title});
  inner[2] = json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, json::array({nullptr, nullptr, url})});
  return json::array({nullptr, nullptr, inner});
}

// A row whose inner record is `inner` (an object of index -> value) on top
// of a title and URL.
json row_with(const std::vector<std::pair<std::size_t, json>>& fields, json link = nullptr) {
  json out = row("T", "https://example.org/t");
  // Each field lands in the inner record at its index, with nulls padding the gap, and a link,
  // when given, goes to the row's own index 4.
  for (const auto& [index, value] : fields) out[2][index] = value;
  if (!link.is_null()) out[4] = link;
  return out;
}

TEST(GoogleRequest, AsksForTheResultsPageInEnglishWithoutAnAcceptHeader) {
  AdapterHarness harness;
  expect_request(google_request(harness.agent(), "ocean heat"),
                 {.url = "https://datasetsearch.research.google.com/search",
                  .query = {{"query", "ocean heat"}, {"hl", "en"}}});
  harness.push_text(saved_page("google_results.html"));
  ASSERT_TRUE(search_google(harness.ctx(), "ocean heat", 10).has_value());
  ASSERT_EQ(harness.requests().size(), 1u);
  // The request carries only its query pairs; no header of any kind is sent.
  EXPECT_TRUE(harness.requests()[0].headers.empty());
}

TEST(GoogleResults, ReadsTheSavedPage) {
  Dataset first = Dataset::new_("Global Ocean Heat Content", "https://www.ncei.noaa.gov/access/global-ocean-heat-content/");
  first.description = "Ocean heat content anomalies [0-700 m], \"yearly\" and seasonal means.";
  first.publisher = "NOAA National Centers for Environmental Information";
  first.doi = "10.7289/v53f4mvp";
  first.license = "CC BY 4.0";
  first.updated = "2023-10-31";
  first.size_bytes = 1234567;
  // Each record's aliases also hold its chosen URL, as the expected values show.
  first.aliases = {"https://www.ncei.noaa.gov/access/global-ocean-heat-content/"};

  // The escape sequences in the title are blanked.
  Dataset second = Dataset::new_("Sea surface temperature [2J [Hdaily", "https://catalogue.ceda.ac.uk/uuid/abc");
  second.publisher = "Met Office";
  second.license = "CC0-1.0";
  // A date that is not month-day-year is kept as read instead of being dropped.
  second.updated = "5 Mar 2021";
  second.aliases = {"https://catalogue.ceda.ac.uk/uuid/abc"};

  const auto records = google_results(saved_page("google_results.html"), 10);
  ASSERT_TRUE(records.has_value()) << records.error().fmt();
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ(shown(records->at(0)), shown(first));
  EXPECT_EQ(shown(records->at(1)), shown(second));

  // With a limit of 1, only the first record is kept.
  const auto bounded = google_results(saved_page("google_results.html"), 1);
  ASSERT_TRUE(bounded.has_value());
  EXPECT_EQ(titles_of(*bounded), std::vector<std::string>{"Global Ocean Heat Content"});
}

TEST(GoogleMapper, PublisherLicenceAndLinkRules) {
  struct Case {
    const char* name;
    json row;
    std::optional<std::string> publisher;
    std::optional<std::string> license;
  };
  // The record's second member holds two publisher texts and the URL.
  const auto publishers = [](json first, json second) {
    // This replaces the inner record's member 2, which also held the URL, so the URL is repeated
    // at index 6 to keep the row mappable.
    return json::array({nullptr, std::move(first), std::move(second), nullptr, nullptr, nullptr,
                        json::array({nullptr, nullptr, "https://example.org/t"})});
  };
  // The publisher comes from [25][0][0] first, then from [32] when it has no semicolon, else from
  // [2][2], then from [2][1]. The licence comes from a code at [13][0][0], numeric or written as
  // text, looked up in a table, unless a name at [13][0][1][0] is present; a code the table lacks
  // gives none.
  const Case cases[] = {
      {"2/25/0/0 first", row_with({{25, json::array({json::array({"Main"})})}, {32, "Single"}}), "Main",
       std::nullopt},
      {"2/32 without a semicolon", row_with({{32, "Single"}, {2, publishers("P1", "P2")}}), "Single", std::nullopt},
      {"2/32 with a semicolon gives way to 2/2/2", row_with({{32, "A; B"}, {2, publishers("P1", "P2")}}), "P2",
       std::nullopt},
      {"2/2/1 last", row_with({{2, publishers("P1", nullptr)}}), "P1", std::nullopt},
      {"none", row_with({}), std::nullopt, std::nullopt},
      {"a known licence code", row_with({{13, json::array({json::array({8})})}}), std::nullopt, "CC-BY-4.0"},
      {"a code given as text", row_with({{13, json::array({json::array({"50"})})}}), std::nullopt, "Apache-2.0"},
      {"an unknown code", row_with({{13, json::array({json::array({3})})}}), std::nullopt, std::nullopt},
      {"a name wins over the code", row_with({{13, json::array({json::array({8, json::array({"Own"})})})}}),
       std::nullopt, "Own"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = google_result_to_dataset(c.row);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->publisher, c.publisher);
    EXPECT_EQ(record->license, c.license);
  }
}

TEST(GoogleMapper, TheUrlComesFromTheRecordOrTheLinkBeforeItsStateMark) {
  // With the record's URL removed, the link at row index 4 supplies it, cut at #__state. When both
  // exist, the record's URL wins and the link becomes its alias. A row missing the URL in both
  // places, or missing the title, is skipped.
  json linked = row("T", "https://example.org/t");
  linked[2][2] = nullptr;
  linked[4] = "https://data.example/x#__state=abc";
  Dataset from_link = Dataset::new_("T", "https://data.example/x");
  from_link.aliases = {"https://data.example/x"};

  json both = row("T", "https://example.org/t");
  both[4] = "https://mirror.example/t";
  Dataset with_alias = Dataset::new_("T", "https://example.org/t");
  with_alias.aliases = {"https://mirror.example/t"};

  json nowhere = row("T", "https://example.org/t");
  nowhere[2][2] = nullptr;
  json untitled = row("T", "https://example.org/t");
  untitled[2][1] = nullptr;

  EXPECT_EQ(shown(google_result_to_dataset(linked)), shown(from_link));
  EXPECT_EQ(shown(google_result_to_dataset(both)), shown(with_alias));
  EXPECT_EQ(shown(google_result_to_dataset(nowhere)), "skipped");
  EXPECT_EQ(shown(google_result_to_dataset(untitled)), "skipped");
  EXPECT_EQ(shown(google_result_to_dataset(json::object())), "skipped");
}

TEST(GoogleDate, MonthDayYearOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::string> date;
  };
  // Only a capitalised English month name, abbreviated or full, followed by a day and a year is
  // read. The day is not checked against the month: 45 passes but 256 is refused. A year above
  // 65535 is refused and shorter years are zero-padded to four digits. A leading plus is allowed,
  // commas and spaces separate the parts but a tab does not, and text after the year is ignored.
  const Case cases[] = {
      {"Oct 31, 2023", "2023-10-31"},   {"March 5, 2021", "2021-03-05"}, {"Jan 1, 99", "0099-01-01"},
      {"Feb 45, 2020", "2020-02-45"},   {"Dec +7, 2020", "2020-12-07"},  {"Oct 31, 2023, 10:00", "2023-10-31"},
      {"Oct,,31 ,2023", "2023-10-31"},  {"5 Mar 2021", std::nullopt},    {"2021-03-05", std::nullopt},
      {"oct 31, 2023", std::nullopt},   {"Oc 31, 2023", std::nullopt},   {"Oct 256, 2023", std::nullopt},
      {"Oct 31, 65536", std::nullopt},  {"Oct -1, 2023", std::nullopt},  {"Oct 31", std::nullopt},
      {"Oct 31,\t2023", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(google_date(c.text), c.date) << c.text;

  // An unreadable date stays as read.
  const auto record = google_result_to_dataset(row_with({{39, "5 Mar 2021"}}));
  ASSERT_TRUE(record.has_value());
  // The date is read from the inner record's member 39.
  EXPECT_EQ(record->updated, "5 Mar 2021");
}

TEST(GoogleSize, TheBracketedByteCount) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> size;
  };
  // Only a bracketed count of plain digits followed by bytes is read, with an optional plus and
  // leading space. Two to the 64th minus one is the largest accepted and one more is refused, as
  // are digit groups with commas and any other unit.
  const Case cases[] = {
      {"1.2 MB (1234567 bytes)", 1234567},
      {"( +42 bytes)", 42},
      {"x (18446744073709551615 bytes)", 18446744073709551615ULL},
      {"x (18446744073709551616 bytes)", std::nullopt},
      {"1.2 MB (1,234,567 bytes)", std::nullopt},
      {"1.2 MB", std::nullopt},
      {"1234567 bytes (about 1 MB)", std::nullopt},
      {"(12 kB)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(google_size_bytes(c.text), c.size) << c.text;
}

TEST(LeadingJsonText, EndsAtTheFirstCompleteValue) {
  struct Case {
    std::string_view text;
    std::string_view value;
  };
  // Brackets and braces inside strings do not count, and an escaped quote does not end a string. A
  // bare scalar ends at the first comma or closing bracket without being checked, so nullx comes
  // back as is. An unclosed value returns the rest of the text, and whitespace alone gives an
  // empty view.
  const Case cases[] = {
      {" \n[1,[2,\"]\"],{\"a\":\"}\"}], sideChannel: {}});", "[1,[2,\"]\"],{\"a\":\"}\"}]"},
      {"{\"a\":[1]}]]", "{\"a\":[1]}"},
      {"\"te\\\"xt\", more", "\"te\\\"xt\""},
      {"null, sideChannel", "null"},
      {"12}", "12"},
      {"true", "true"},
      {"nullx,", "nullx"},
      {"[1, 2", "[1, 2"},
      {" \t\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_json_text(c.text), c.value) << c.text;
}

TEST(GooglePage, EachLayoutFaultHasItsOwnShapeText) {
  struct Case {
    const char* name;
    std::string page;
    FetchError error;
  };
  // Each step of the lookup has its own shape text: a missing ds:0 key, no data: inside it,
  // nothing after data:, a row list that is not a list, and rows none of which map.
  const Case cases[] = {
      {"no ds:0 block", "<html><script>AF_initDataCallback({key: 'ds:1', data:[]});</script></html>",
       FetchError::shape("the results page has no ds:0 block")},
      {"no data", "AF_initDataCallback({key: 'ds:0', hash: '1'});", FetchError::shape("the ds:0 block has no data")},
      {"nothing after data", "AF_initDataCallback({key: 'ds:0', data:   ",
       FetchError::shape("the ds:0 data is empty")},
      {"an object as row list", page_with("[null, {\"rows\": []}]"), FetchError::shape("ds:0[1] is not a list")},
      {"three rows without a title", page_with("[null, [[0, 0, []], [0, 0, [null, null]], []]]"),
       FetchError::shape("none of 3 results matched the known record layout")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(google_results(c.page, 10).error(), c.error);
  }

  // Text that does not parse, whether malformed or cut short, gives an error starting with ds:0 is
  // not JSON, followed by the parser's own message.
  const auto broken = google_results(page_with("[null, [nul]]"), 10);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().text().starts_with("ds:0 is not JSON: ")) << broken.error().text();
  const auto cut_short = google_results("AF_initDataCallback({key: 'ds:0', data:[null, [", 10);
  ASSERT_FALSE(cut_short.has_value());
  EXPECT_TRUE(cut_short.error().text().starts_with("ds:0 is not JSON: ")) << cut_short.error().text();
}

TEST(GooglePage, RowsThatAreNotThereAreAnEmptyAnswer) {
  // Data that is not an array, or whose index 1 is missing, null or an empty list, counts as no
  // results rather than a fault, unlike an index 1 that is present but not a list.
  for (const char* data : {"[null]", "[null, null]", "[]", "{\"a\": 1}", "null", "\"text\"", "[null, []]"}) {
    SCOPED_TRACE(data);
    const auto records = google_results(page_with(data), 10);
    ASSERT_TRUE(records.has_value()) << records.error().fmt();
    EXPECT_TRUE(records->empty());
  }
}

TEST(GooglePage, ConsentAndUnusualTrafficPagesAreBlocked) {
  // A consent form, the unusual-traffic notice and a form posting to /sorry/ are each reported as
  // blocked.
  for (const char* page :
       {"<html><form action=\"https://consent.google.com/save\">Before you continue</form></html>",
        "<html>Our systems have detected unusual traffic from your computer network.</html>",
        "<html><form action=\"/sorry/index\" method=\"post\"></form></html>"}) {
    SCOPED_TRACE(page);
    AdapterHarness harness;
    harness.push_text(page);
    EXPECT_EQ(search_google(harness.ctx(), "ocean", 10).error(), FetchError::blocked());
  }
}

}  // namespace
}  // namespace vlk
