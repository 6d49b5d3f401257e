/*
 * Tests the search output layer: JSON rendering of merged results and per-source summaries in
 * compact and indented forms, plain tab-separated lines, the numbered text list with its
 * width-driven layout, and the closing summary line. The helpers build merged results and source
 * outcomes from registry rows, so each test can compare exact rendered text. Writer tests capture
 * stdout or stderr through OutputCapture. Its terminal flag decides between compact and indented
 * JSON, and the colour environment decides whether escape sequences survive.
 */
#include "find/search_output.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sources/registry.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace search_output_test {

using output_testing::EnvScope;
using output_testing::OutputCapture;
using output_testing::OutputSettingsScope;

// Fills every optional dataset field so each renderer has all its members to emit. The title
// carries double quotes to exercise escaping, and the score 2/61 renders as 0.03278688524590164.
MergedResult full_result() {
  Dataset d;
  d.title = "Sea \"surface\" temperature";
  d.url = "https://example.org/sst";
  d.description = "Daily grids";
  d.publisher = "NOAA";
  d.doi = "10.1234/sst";
  d.license = "CC-BY-4.0";
  d.updated = "2024-01-05";
  d.size_bytes = 1500000;
  d.popularity = 42;
  d.aliases = {"https://doi.org/10.1234/sst"};
  return MergedResult{d, {"zenodo", "datacite"}, 2.0 / 61.0};
}

// A result with only a title and URL set, used to show that unset optional fields are left out
// rather than written empty or as null.
MergedResult bare_result(std::string title, std::string url, std::vector<std::string> sources, double score) {
  Dataset d;
  d.title = std::move(title);
  d.url = std::move(url);
  return MergedResult{d, std::move(sources), score};
}

// Looks a source row up in the registry by id. The id is added to the failure message when the
// registry does not have it.
const SourceSpec& row(std::string_view id) {
  const SourceSpec* spec = find_source(id);
  EXPECT_NE(spec, nullptr) << id;
  return *spec;
}

// Builds an outcome that points at a registry row and holds `records` placeholder datasets. The
// result counts in summaries come from how many datasets an outcome holds.
SourceOutcome outcome(std::string_view id, SourceStatus status, std::size_t records = 0) {
  SourceOutcome out;
  out.spec = &row(id);
  out.status = std::move(status);
  out.datasets.resize(records, Dataset{"t", "https://x.org", {}, {}, {}, {}, {}, {}, {}, {}});
  return out;
}

// The expected text fixes key order. At the top level it is schema, query, complete, results,
// sources. Each result lists its present dataset fields, then sources, then score. A bare result
// has no description, publisher or other optional keys at all.
TEST(SearchJson, CompactDocumentKeepsItsOwnMemberOrder) {
  const std::vector<MergedResult> results{full_result(),
                                          bare_result("Only title", "https://a.org/1", {"osf"}, 1.0 / 61.0)};
  // A summary is built as id, elapsed ms, status, result count and answered flag, but the JSON
  // writes the members as id, status, answered, results, ms.
  const std::vector<SourceSummary> sources{{"zenodo", 812, "ok", 10, true},
                                           {"osf", 1003, "not waited for after 1 s", 0, false}};
  // The document is query, complete flag, results and source summaries; false selects the compact
  // form.
  const std::string text = render_search_json({"sea surface", false, results, sources}, false);
  EXPECT_EQ(text,
            R"({"schema":"velkaris-search/1","query":"sea surface","complete":false,"results":[)"
            R"({"title":"Sea \"surface\" temperature","url":"https://example.org/sst","description":"Daily grids",)"
            R"("publisher":"NOAA","doi":"10.1234/sst","license":"CC-BY-4.0","updated":"2024-01-05",)"
            R"("size_bytes":1500000,"popularity":42,"aliases":["https://doi.org/10.1234/sst"],)"
            R"("sources":["zenodo","datacite"],"score":0.03278688524590164},)"
            R"({"title":"Only title","url":"https://a.org/1","sources":["osf"],"score":0.01639344262295082}],)"
            R"("sources":[{"id":"zenodo","status":"ok","answered":true,"results":10,"ms":812},)"
            R"({"id":"osf","status":"not waited for after 1 s","answered":false,"results":0,"ms":1003}]})");
  // The text is a valid JSON document with the same content.
  const auto parsed = nlohmann::json::parse(text);
  // Exact double equality holds because the score is written as its shortest round-trip text, so
  // parsing restores 2/61 bit for bit.
  EXPECT_EQ(parsed["results"][0]["score"].get<double>(), 2.0 / 61.0);
}

// With no results the array is written as [] and the source summaries still follow.
TEST(SearchJson, EmptyResultsAndNonFiniteScores) {
  const std::vector<MergedResult> none;
  const std::vector<SourceSummary> sources{{"zenodo", 5, "ok", 0, true}};
  EXPECT_EQ(render_search_json({"q", true, none, sources}, false),
            R"({"schema":"velkaris-search/1","query":"q","complete":true,"results":[],)"
            R"("sources":[{"id":"zenodo","status":"ok","answered":true,"results":0,"ms":5}]})");

  // NaN and infinity have no JSON number form, so the score becomes null. The search includes the
  // closing brace to show score stays the last member of the result.
  for (const double score : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    const std::vector<MergedResult> results{bare_result("T", "https://a.org", {"osf"}, score)};
    EXPECT_NE(render_search_json({"q", true, results, sources}, false).find(R"("score":null})"), std::string::npos);
  }
}

TEST(SearchJson, ControlCharactersInTheQueryAreEscaped) {
  const std::vector<MergedResult> none;
  const std::vector<SourceSummary> sources;
  const std::string text = render_search_json({"a\x01\x1b[31m\x7f\u0085\u00e9", true, none, sources}, false);
  EXPECT_NE(text.find(R"("query":"a\u0001\u001b[31m\u007f\u0085)" "\u00e9\""), std::string::npos) << text;
  EXPECT_EQ(nlohmann::json::parse(text)["query"], "a\x01\x1b[31m\x7f\u0085\u00e9");
}

// Exactly 1.0 keeps its ".0" so it still reads as a floating value. 1e-5 switches to exponent form
// "1e-05". 0.1 + 0.2 must parse back to the same double. Negative infinity is null like the other
// non-finite scores.
TEST(SearchJson, ScoreTextIsShortestRoundTrip) {
  EXPECT_EQ(json_score_text(1.0 / 61.0), "0.01639344262295082");
  EXPECT_EQ(json_score_text(0.25), "0.25");
  EXPECT_EQ(json_score_text(1.0), "1.0");
  EXPECT_EQ(json_score_text(1e-5), "1e-05");
  EXPECT_EQ(std::stod(json_score_text(0.1 + 0.2)), 0.1 + 0.2);
  EXPECT_EQ(json_score_text(-std::numeric_limits<double>::infinity()), "null");
}

// The title mixes braces, brackets, a comma and a colon with a quote and a backslash. Only the
// quote and the backslash are escaped. Each nesting level indents two more spaces, and each array
// element gets its own line.
TEST(SearchJson, PrettyFormIndentsByTwoAndKeepsEmptyArrays) {
  const std::vector<MergedResult> results{bare_result("A {b}, [c]: \"d\\", "https://a.org", {"osf", "zenodo"}, 0.5)};
  const std::vector<SourceSummary> sources{{"osf", 1, "ok", 1, true}};
  EXPECT_EQ(render_search_json({"q", true, results, sources}, true),
            "{\n"
            "  \"schema\": \"velkaris-search/1\",\n"
            "  \"query\": \"q\",\n"
            "  \"complete\": true,\n"
            "  \"results\": [\n"
            "    {\n"
            "      \"title\": \"A {b}, [c]: \\\"d\\\\\",\n"
            "      \"url\": \"https://a.org\",\n"
            "      \"sources\": [\n"
            "        \"osf\",\n"
            "        \"zenodo\"\n"
            "      ],\n"
            "      \"score\": 0.5\n"
            "    }\n"
            "  ],\n"
            "  \"sources\": [\n"
            "    {\n"
            "      \"id\": \"osf\",\n"
            "      \"status\": \"ok\",\n"
            "      \"answered\": true,\n"
            "      \"results\": 1,\n"
            "      \"ms\": 1\n"
            "    }\n"
            "  ]\n"
            "}");
  const std::vector<MergedResult> none;
  // An empty result list stays as [] on one line in the indented form instead of opening over two
  // lines.
  const std::string empty = render_search_json({"q", true, none, sources}, true);
  EXPECT_NE(empty.find("\"results\": [],\n"), std::string::npos);
}

// The first block uses Auto on a non-terminal stream and gets the compact form. The second uses
// Never on a terminal and is still indented, so indentation follows the terminal flag and not the
// colour choice. Both outputs end in exactly one newline.
TEST(SearchJson, WriteIsCompactThroughAPipeAndIndentedOnATerminal) {
  const std::vector<MergedResult> results{full_result()};
  const std::vector<SourceSummary> sources{{"zenodo", 1, "ok", 1, true}};
  const SearchDocument document{"q", true, results, sources};
  {
    OutputCapture capture(StdStream::Stdout, false);
    ASSERT_TRUE(write_search_json(ColorChoice::Auto, document));
    EXPECT_EQ(capture.text(), render_search_json(document, false) + "\n");
  }
  {
    OutputCapture capture(StdStream::Stdout, true);
    ASSERT_TRUE(write_search_json(ColorChoice::Never, document));
    EXPECT_EQ(capture.text(), render_search_json(document, true) + "\n");
  }
}

// Width counts characters, not bytes, and the ellipsis takes one of them: "exactly!" at width 7
// keeps six characters plus the ellipsis. White space left before the cut is dropped, including
// the ideographic space and tabs. Width 0 or 1 leaves only the ellipsis for non-empty text, empty
// text stays empty, and no width means no cut.
TEST(TruncateEllipsis, Cases) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"anything at all", std::nullopt, "anything at all"},
      {"exactly", 7, "exactly"},
      {"exactly!", 7, "exactl\u2026"},
      {"ab cd", 4, "ab\u2026"},           // "ab " loses its trailing space
      {"ab \u3000\tcd", 5, "ab\u2026"},   // Unicode white space too
      {"\u00e9t\u00e9 d\u00e9j\u00e0", 4, "\u00e9t\u00e9\u2026"},
      {"abc", 0, "\u2026"},
      {"abc", 1, "\u2026"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_ellipsis(c.text, c.width), c.expected) << c.text;
}

// Units step by 1000, and from KB upward one decimal digit is shown. The unit is chosen before
// rounding, so 999999 bytes is 999.999 KB, shown as 1000.0 KB. TB is the largest unit, so 10^15
// bytes is 1000.0 TB.
TEST(FormatSize, UnitsAndRounding) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1.0 KB"},
      {999999, "1000.0 KB"},
      {1500000, "1.5 MB"},
      {2500000000, "2.5 GB"},
      {1000000000000, "1.0 TB"},
      {1000000000000000, "1000.0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text) << bytes;
}

// The fields are title, URL, comma-joined sources, DOI and updated date. A tab or newline inside
// the title becomes a space, so every line keeps exactly five fields. A missing DOI or date leaves
// its field empty.
TEST(PlainLines, FiveTabSeparatedFields) {
  MergedResult tabbed = bare_result("a\tb\nc", "https://a.org", {"osf", "zenodo"}, 1.0);
  EXPECT_EQ(render_plain_line(tabbed), "a b c\thttps://a.org\tosf,zenodo\t\t\n");
  EXPECT_EQ(render_plain_line(full_result()),
            "Sea \"surface\" temperature\thttps://example.org/sst\tzenodo,datacite\t10.1234/sst\t2024-01-05\n");

  OutputCapture capture(StdStream::Stdout, false);
  // The writer emits the rendered lines one after another, with nothing before, between or after
  // them.
  ASSERT_TRUE(write_plain_results(ColorChoice::Never, {tabbed, full_result()}));
  EXPECT_EQ(capture.text(), render_plain_line(tabbed) + render_plain_line(full_result()));
}

// number_width is the digit count of the result count, never below 1 even for zero. The indent is
// that width plus two spaces. With a terminal width, avail is the width minus the indent, floored
// at 0: 30 - 3 = 27. description_width is avail clamped to 40..80: 27 gives 40, 197 gives 80, 60
// gives 60. Without a width, both are left empty.
TEST(TextList, LayoutFromCountAndWidth) {
  const TextLayout ten = text_layout(10, std::nullopt);
  EXPECT_EQ(ten.number_width, 2u);
  EXPECT_EQ(ten.indent, "    ");
  EXPECT_FALSE(ten.avail.has_value());
  EXPECT_FALSE(ten.description_width.has_value());

  const TextLayout narrow = text_layout(5, 30);
  EXPECT_EQ(narrow.avail, 27u);
  EXPECT_EQ(narrow.description_width, 40u);
  EXPECT_EQ(text_layout(5, 200).description_width, 80u);
  EXPECT_EQ(text_layout(5, 63).description_width, 60u);
  EXPECT_EQ(text_layout(0, 1).avail, 0u);
  EXPECT_EQ(text_layout(0, 0).number_width, 1u);
}

// The number is right-aligned to number_width, so ten results print " 3", in bold blue, with the
// title in bold. The details line is grey and joins sources, publisher, updated date, size,
// licence and a "doi:"-prefixed DOI with " | ". A blank line ends each block.
TEST(TextList, BlockWithStylesDetailsAndDescription) {
  const TextLayout layout = text_layout(10, std::nullopt);
  EXPECT_EQ(render_text_result(full_result(), 3, layout, "https://example.org/sst"),
            "\x1b[1m\x1b[34m 3\x1b[0m  \x1b[1mSea \"surface\" temperature\x1b[0m\n"
            "    https://example.org/sst\n"
            "    \x1b[90mzenodo, datacite | NOAA | 2024-01-05 | 1.5 MB | CC-BY-4.0 | doi:10.1234/sst\x1b[0m\n"
            "    Daily grids\n"
            "\n");
  const MergedResult bare = bare_result("T", "https://a.org", {"osf"}, 1.0);
  // A bare result has no other details, so its grey line holds only its sources and the
  // description line is left out.
  EXPECT_EQ(render_text_result(bare, 1, text_layout(1, std::nullopt), "https://a.org"),
            "\x1b[1m\x1b[34m1\x1b[0m  \x1b[1mT\x1b[0m\n   https://a.org\n   \x1b[90mosf\x1b[0m\n\n");
}

// With avail 27, a 27-character title fits whole while the URL is never cut. The details line
// keeps 26 characters, drops the trailing space and adds the ellipsis. The description is cut at
// description_width 40: 39 characters plus the ellipsis. One more title character makes 28, which
// cuts it to 26 plus the ellipsis.
TEST(TextList, CutsTitleAndDetailsToTheWidthButNeverTheUrl) {
  MergedResult result = full_result();
  result.dataset.title = std::string(27, 'x');
  result.dataset.url = "https://example.org/" + std::string(60, 'u');
  result.dataset.description = std::string(50, 'd');
  const TextLayout layout = text_layout(5, 30);
  const std::string block = render_text_result(result, 1, layout, result.dataset.url);
  EXPECT_NE(block.find(std::string(27, 'x') + "\x1b[0m"), std::string::npos);  // exactly avail: whole
  EXPECT_NE(block.find(result.dataset.url + "\n"), std::string::npos);
  EXPECT_NE(block.find("\x1b[90mzenodo, datacite | NOAA |\u2026\x1b[0m"), std::string::npos);
  EXPECT_NE(block.find("   " + std::string(39, 'd') + "\u2026\n"), std::string::npos);

  result.dataset.title.push_back('y');
  const std::string longer = render_text_result(result, 1, layout, result.dataset.url);
  EXPECT_NE(longer.find(std::string(26, 'x') + "\u2026\x1b[0m"), std::string::npos);
}

// With the colour environment cleared and a non-terminal stream, Auto removes every escape
// sequence while the layout stays. One result gives a one-digit number and a three-space indent.
TEST(TextList, WriterDropsStylesWithoutColour) {
  EnvScope env;
  output_testing::clear_color_environment(env);
  OutputCapture capture(StdStream::Stdout, false);
  ASSERT_TRUE(write_text_results(ColorChoice::Auto, {full_result()}));
  EXPECT_EQ(capture.text(),
            "1  Sea \"surface\" temperature\n"
            "   https://example.org/sst\n"
            "   zenodo, datacite | NOAA | 2024-01-05 | 1.5 MB | CC-BY-4.0 | doi:10.1234/sst\n"
            "   Daily grids\n\n");
}

// Ok, cached and stale-cache outcomes count as answered. A failure counts as asked but not
// answered, and missing-key and resting sources are not counted at all, which gives 3 of 4.
// Not-waited sources are asked but unanswered. A single one is named, and several are counted
// instead.
TEST(Summary, AnsweredPartCountsAnsweredAndAsked) {
  using namespace std::chrono_literals;
  std::vector<SourceOutcome> outcomes;
  outcomes.push_back(outcome("zenodo", SourceStatus::ok(), 3));
  outcomes.push_back(outcome("osf", SourceStatus::cached(), 1));
  outcomes.push_back(outcome("figshare", SourceStatus::stale_cache(FetchError::timeout())));
  outcomes.push_back(outcome("fred", SourceStatus::missing_key(KeySlot::Fred)));
  outcomes.push_back(outcome("github", SourceStatus::resting(12)));
  outcomes.push_back(outcome("datacite", SourceStatus::failed(FetchError::timeout())));
  EXPECT_EQ(answered_part(outcomes), "3 of 4 sources answered");

  outcomes.push_back(outcome("openaire", SourceStatus::not_waited(1s)));
  EXPECT_EQ(answered_part(outcomes), "3 of 5 sources answered, openaire not waited for");
  for (const char* id : {"borealis", "dataverse-nl", "dataverse-no"})
    outcomes.push_back(outcome(id, SourceStatus::not_waited(1s)));
  EXPECT_EQ(answered_part(outcomes), "3 of 8 sources answered, 4 sources not waited for");
}

// The arguments after the outcomes are the total and the shown count. When all are shown only the
// count is given, with "result" in the singular for one. A cut list says shown of total and gives
// the -n value that shows everything, even when zero are shown. A zero total is a warning that
// quotes the query.
TEST(Summary, Forms) {
  std::vector<SourceOutcome> one;
  one.push_back(outcome("zenodo", SourceStatus::ok(), 1));
  EXPECT_EQ(summary_line("q", one, 1, 1).message, "1 result; 1 of 1 source answered");
  EXPECT_FALSE(summary_line("q", one, 1, 1).warning);
  EXPECT_EQ(summary_line("q", one, 57, 20).message, "20 of 57 results; 1 of 1 source answered; -n 57 shows all");
  EXPECT_EQ(summary_line("q", one, 5, 0).message, "0 of 5 results; 1 of 1 source answered; -n 5 shows all");
  const SummaryLine none = summary_line("sea ice", one, 0, 0);
  EXPECT_TRUE(none.warning);
  EXPECT_EQ(none.message, "no datasets matched \"sea ice\"; 1 of 1 source answered");
}

// In plain status mode without Unicode, the ok line is prefixed "  + " and the warning line "  !
// ", both written to stderr.
TEST(Summary, PrintedAsOkOrWarningLine) {
  OutputSettingsScope settings(StatusMode::Plain, /*unicode=*/false);
  std::vector<SourceOutcome> one;
  one.push_back(outcome("zenodo", SourceStatus::ok(), 2));
  OutputCapture capture(StdStream::Stderr);
  print_summary("q", one, 2, 2);
  print_summary("q", one, 0, 0);
  EXPECT_EQ(capture.text(),
            "  + 2 results; 1 of 1 source answered\n  ! no datasets matched \"q\"; 1 of 1 source answered\n");
}

// Elapsed time is truncated to whole milliseconds: 1,234,999,999 ns gives 1234, not 1235. The
// status becomes its label text, the result count is the number of datasets held, and a
// stale-cache outcome counts as answered.
TEST(SourceSummaries, FromOutcome) {
  SourceOutcome out = outcome("zenodo", SourceStatus::stale_cache(FetchError::status(503)), 4);
  out.elapsed = std::chrono::nanoseconds(1'234'999'999);
  const SourceSummary summary = summarize_outcome(out);
  EXPECT_EQ(summary.id, "zenodo");
  EXPECT_EQ(summary.elapsed_ms, 1234u);
  EXPECT_EQ(summary.status, "stale cache (answered HTTP 503)");
  EXPECT_EQ(summary.results, 4u);
  EXPECT_TRUE(summary.answered);
}

}  // namespace search_output_test
}  // namespace vlk
