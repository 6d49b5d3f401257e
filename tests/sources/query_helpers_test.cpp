/*
 * Tests the shared query helpers and the adapter_support building blocks. The query helpers cover
 * stripping, escaping and simplifying Lucene syntax, word splitters, page-size clamps, DOI links
 * and request builders. The adapter_support helpers map JSON lists within a bound, collect pages
 * under a stop flag, retry a first page with a simplified query, turn exceptions into a crash
 * shape and read key slots. keep_titled and titles serve as a minimal mapper and reader. page and
 * run_pages drive collect_pages with canned answers and record which pages it asked for and with
 * what limits.
 */
#include "sources/query_helpers.hpp"

#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sources/adapter_support.hpp"
#include "support/adapter_harness.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace query_helpers_test {

using nlohmann::json;
using Words = std::vector<std::string_view>;

TEST(StripLuceneSyntax, BlanksEachSyntaxCharacterAndKeepsTheByteLength) {
  struct Case {
    std::string in, out;
  };
  // Each ASCII syntax character is replaced by one space, so the output keeps the input's byte
  // length and non-ASCII bytes pass through unchanged. The third case lists all 22 syntax
  // characters.
  const Case cases[] = {
      {"a+b", "a b"},
      {"x***y", "x   y"},
      {R"(+-=&|<>!(){}[]^"~*?:\/)", std::string(22, ' ')},
      {"title:(ocean) AND \"sea ice\"", "title  ocean  AND  sea ice "},
      {"caf\xC3\xA9 \xE2\x80\x94 10.1234/x", "caf\xC3\xA9 \xE2\x80\x94 10.1234 x"},  // non-ASCII untouched
      {"plain words", "plain words"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string out = strip_lucene_syntax(c.in);
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_EQ(out.size(), c.in.size()) << c.in;
  }
}

TEST(EscapeLuceneSyntax, PutsABackslashBeforeEachSyntaxCharacterOnly) {
  // The backslash counts as a syntax character too, so it is doubled, and the slash is escaped as
  // well.
  EXPECT_EQ(escape_lucene_syntax("title:(ocean)"), R"(title\:\(ocean\))");
  EXPECT_EQ(escape_lucene_syntax(R"(a\b/c)"), R"(a\\b\/c)");
  EXPECT_EQ(escape_lucene_syntax("caf\xC3\xA9 temp\xC3\xA9rature"), "caf\xC3\xA9 temp\xC3\xA9rature");
  EXPECT_EQ(escape_lucene_syntax(""), "");
}

TEST(DefuseBooleanWord, LowersOnlyTheWholeUpperCaseOperators) {
  struct Case {
    std::string in, out;
  };
  // Only the whole upper-case words AND, OR and NOT are lowered. Mixed case and longer words that
  // start with them stay. is_boolean_word is true exactly where defusing changed the word.
  const Case cases[] = {{"AND", "and"}, {"OR", "or"},     {"NOT", "not"},       {"And", "And"},   {"or", "or"},
                        {"ANDES", "ANDES"}, {"NOTE", "NOTE"}, {"ORACLE", "ORACLE"}, {"", ""}, {"nOT", "nOT"}};
  for (const auto& c : cases) {
    EXPECT_EQ(defuse_boolean_word(c.in), c.out) << c.in;
    EXPECT_EQ(is_boolean_word(c.in), c.in != c.out) << c.in;
  }
}

TEST(SimplifiedQuery, SplitsAtUnicodeWhiteSpaceDefusesAndJoinsWithSingleSpaces) {
  // Simplifying strips the syntax, splits at white space, defuses operators and joins the words
  // with single spaces. For example, "title:(ocean) AND heat" becomes "title ocean and heat".
  EXPECT_EQ(simplify_lucene_query("title:(ocean) AND heat"), "title ocean and heat");
  // Tabs, non-ASCII white space and leading or trailing runs all collapse.
  EXPECT_EQ(simplify_lucene_query("  sea\t\tice\xE3\x80\x80" "NOT\xC2\xA0land  "), "sea ice not land");
  EXPECT_EQ(simplify_lucene_query("(*):!?"), "");
  EXPECT_EQ(simplify_lucene_query("ocean heat"), "ocean heat");
  // Only quotes and brackets go for a source that takes the rest as words.
  EXPECT_EQ(simplified_query(blank_chars("(ocean) \"sea:ice\" OR x", "\"()")), "ocean sea:ice or x");
}

TEST(WorthAskingAgain, OnlyForANonEmptyDifferentText) {
  // A retry is worth it only when the simplified text is non-empty and differs from the original.
  // Collapsing a double space already makes it differ.
  EXPECT_FALSE(worth_asking_again("(*)", ""));
  EXPECT_FALSE(worth_asking_again("ocean heat", "ocean heat"));
  EXPECT_TRUE(worth_asking_again("ocean  heat", "ocean heat"));  // collapsing alone changes it
  EXPECT_TRUE(worth_asking_again("title:ocean", "title ocean"));
}

TEST(WordSplitters, SplitAtUnicodeWhiteSpaceOrAtEverythingButLettersAndDigits) {
  // split_white_space breaks only at white space, including non-ASCII white space, and keeps
  // punctuation such as the colon and the quote.
  EXPECT_EQ(split_white_space("  a\u3000b\u00A0\u2003c\n"), (Words{"a", "b", "c"}));
  EXPECT_EQ(split_white_space(" \t "), Words{});
  EXPECT_EQ(split_white_space("species:mouse \"two"), (Words{"species:mouse", "\"two"}));
  // split_word_runs keeps non-ASCII letters and digits inside words and breaks at underscores,
  // hyphens and brackets.
  EXPECT_EQ(split_word_runs("CO2_emissions, caf\u00E9-\u00B2x (\u0394t)"),
            (Words{"CO2", "emissions", "caf\u00E9", "\u00B2x", "\u0394t"}));
  EXPECT_EQ(split_word_runs("-- ** --"), Words{});
  // Every non-ASCII character separates, letters and the degree sign alike.
  EXPECT_EQ(split_ascii_word_runs("sea-surface temperature (\u00B0C) Gr\u00F6\u00DFe_2"),
            (Words{"sea", "surface", "temperature", "C", "Gr", "e", "2"}));
  EXPECT_EQ(split_ascii_word_runs("\u00E9\u00E9 --"), Words{});
  const Words words = {"a", "b", "c"};
  EXPECT_EQ(join_words(words, " "), "a b c");
  EXPECT_EQ(join_words(std::vector<std::string>{"x"}, ","), "x");
  EXPECT_EQ(join_words(Words{}, ","), "");
}

TEST(CountClamps, BoundThePageSizeAndCountPages) {
  // page_size_within clamps to the range 1 to the maximum.
  EXPECT_EQ(page_size_within(0, 25), 1u);
  EXPECT_EQ(page_size_within(10, 25), 10u);
  EXPECT_EQ(page_size_within(26, 25), 25u);
  // doubled_page_size_within clamps twice the count. 0 gives 1, and both 501 and the largest
  // uint64 give 1000, so doubling never wraps around.
  EXPECT_EQ(doubled_page_size_within(0, 1000), 1u);
  EXPECT_EQ(doubled_page_size_within(10, 1000), 20u);
  EXPECT_EQ(doubled_page_size_within(500, 1000), 1000u);
  EXPECT_EQ(doubled_page_size_within(501, 1000), 1000u);
  EXPECT_EQ(doubled_page_size_within(std::numeric_limits<std::uint64_t>::max(), 1000), 1000u);
  // pages_for rounds up: 25 records at 10 per page need 3 pages, 26 at 25 need 2, and 0 records
  // need none.
  EXPECT_EQ(pages_for(0, 1), 0u);
  EXPECT_EQ(pages_for(25, 10), 3u);
  EXPECT_EQ(pages_for(100, 25), 4u);
  EXPECT_EQ(pages_for(26, 25), 2u);
}

TEST(DoiLinks, JoinTheResolverAndRecogniseItsHost) {
  // holds_doi_link needs a path after the host, so the bare resolver address is rejected.
  EXPECT_EQ(doi_link("10.5281/zenodo.1"), "https://doi.org/10.5281/zenodo.1");
  EXPECT_TRUE(holds_doi_link("http://dx.doi.org/10.1/x"));
  EXPECT_FALSE(holds_doi_link("https://doi.org"));
}

TEST(DoiLinks, TheDoiOfALinkOnly) {
  // The DOI from either resolver host is lower-cased. A bare DOI that is not a link, or a link
  // path that is no DOI, gives nullopt.
  EXPECT_EQ(doi_of_link("https://doi.org/10.1234/AB"), "10.1234/ab");
  EXPECT_EQ(doi_of_link("https://dx.doi.org/10.1234/ab"), "10.1234/ab");
  EXPECT_EQ(doi_of_link("10.1234/ab"), std::nullopt);
  EXPECT_EQ(doi_of_link("https://doi.org/no-doi"), std::nullopt);
}

TEST(RequestBuilders, AppendU32AndOwnedValuesInOrder) {
  auto net = testing_support::make_fake_net();
  // query_u32 writes the number in decimal, up to 4294967295, and query_owned appends a string it
  // is handed by value. The pairs come out in call order.
  Request request = query_owned(query_u32(query_u32(Request::from_default(net.agent, "https://h/p").query("q", "a"),
                                                    "zero", 0),
                                          "max", std::numeric_limits<std::uint32_t>::max()),
                                "list", std::string("x,y"));
  EXPECT_EQ(request.query_pairs, (TextPairs{{"q", "a"}, {"zero", "0"}, {"max", "4294967295"}, {"list", "x,y"}}));
}

// ---- adapter_support ----

std::optional<Dataset> keep_titled(const json& item) {
  // Accepts only an object holding a string under "t", and gives each record the same fixed
  // address.
  const auto* title = item.is_object() && item.contains("t") ? &item["t"] : nullptr;
  if (title == nullptr || !title->is_string()) return std::nullopt;
  return Dataset::finish(Dataset::new_(title->get<std::string>(), "https://example.org/x"));
}

std::vector<std::string> titles(const std::vector<Dataset>& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record.title);
  return out;
}

TEST(MapItems, VisitsInOrderSkipsRejectedAndNeverMapsPastTheBound) {
  // The {"x": 1} object and the null are rejected by the mapper but still visited.
  const json items = json::parse(R"([{"t": "a"}, {"x": 1}, null, {"t": "b"}, {"t": "c"}, {"t": "d"}])");
  std::size_t mapped = 0;
  const auto counting = [&](const json& item) {
    ++mapped;
    return keep_titled(item);
  };
  EXPECT_EQ(titles(map_items(&items, 3, counting)), (std::vector<std::string>{"a", "b", "c"}));
  // The mapper is called five times, for a, {"x":1}, null, b and c. map_items stops as soon as 3
  // records are kept.
  EXPECT_EQ(mapped, 5u);  // "d" is never looked at
  // A bound of 0, a non-array and a null pointer each give an empty list, not an error.
  EXPECT_TRUE(map_items(&items, 0, keep_titled).empty());
  const json not_a_list = json::parse(R"({"t": "a"})");
  EXPECT_TRUE(map_items(&not_a_list, 5, keep_titled).empty());
  EXPECT_TRUE(map_items(nullptr, 5, keep_titled).empty());
}

TEST(MapListAt, AMissingPlaceIsAShapeFailureAndANonArrayIsEmpty) {
  const auto read = [](const char* text) {
    // map_list_at fails only when the pointer's path is missing. A null or an object at that path
    // gives an empty list.
    return map_list_at(json::parse(text), "/hits/hits", "no hits.hits", 10, keep_titled);
  };
  EXPECT_EQ(read(R"({"hits": {}})").error(), FetchError::shape("no hits.hits"));
  EXPECT_EQ(read(R"([1, 2])").error(), FetchError::shape("no hits.hits"));
  EXPECT_TRUE(read(R"({"hits": {"hits": null}})")->empty());
  EXPECT_TRUE(read(R"({"hits": {"hits": {"t": "a"}}})")->empty());
  EXPECT_EQ(titles(*read(R"({"hits": {"hits": [{"t": "a"}]}})")), std::vector<std::string>{"a"});
}

TEST(MapArrayAt, AnythingButAnArrayIsAShapeFailure) {
  const auto read = [](const char* text, const char* pointer) {
    // map_array_at is stricter: anything but an array at the pointer is a shape failure.
    return map_array_at(json::parse(text), pointer, "no data array", 10, keep_titled);
  };
  for (const char* text : {R"({"data": null})", R"({"data": {"t": "a"}})", R"({"other": []})", "[]"}) {
    EXPECT_EQ(read(text, "/data").error(), FetchError::shape("no data array")) << text;
  }
  EXPECT_EQ(titles(*read(R"({"data": [{"t": "a"}, {}]})", "/data")), std::vector<std::string>{"a"});
  // The empty pointer reads the answer itself.
  EXPECT_EQ(titles(*read(R"([{"t": "b"}])", "")), std::vector<std::string>{"b"});
  EXPECT_EQ(read(R"({"t": "b"})", "").error(), FetchError::shape("no data array"));
}

TEST(ReadAnswer, PassesAFailureOnAndReadsAnAnswer) {
  const auto read = [](const json& answer) { return map_list_at(answer, "/items", "no items", 10, keep_titled); };
  // A failed answer is passed on unchanged and the reader is not applied to it.
  EXPECT_EQ(read_answer(JsonOrError(std::unexpected(FetchError::status(502))), read).error(), FetchError::status(502));
  EXPECT_EQ(titles(*read_answer(JsonOrError(json::parse(R"({"items": [{"t": "a"}]})")), read)),
            std::vector<std::string>{"a"});
}

// A page answer of records titled by `names`, with or without a next link.
json page(std::vector<std::string> names, bool next) {
  json answer{{"items", json::array()}};
  for (auto& name : names) answer["items"].push_back({{"t", name}});
  // The presence of a next key marks a further page, so a null value still counts.
  if (next) answer["links"] = {{"next", nullptr}};  // any value counts, null too
  return answer;
}

// Records the page numbers asked for, the limit given to the reader for each page, and the final
// outcome.
struct PagedRun {
  std::vector<std::uint64_t> asked;
  std::vector<std::uint64_t> limits;
  DatasetsOrError outcome;
};

// Page numbers start at 1, so a stop_after_page of 0 never sets the flag. Answers are taken by
// page number minus 1, and .at throws if a page beyond the canned answers is asked for. Each page
// is mapped up to the limit collect_pages passes in.
PagedRun run_pages(const PagePlan& plan, std::vector<JsonOrError> answers, std::atomic<bool>& stop,
                   std::uint64_t stop_after_page = 0) {
  PagedRun run;
  run.outcome = collect_pages(
      stop, plan,
      [&](std::uint64_t number) -> JsonOrError {
        run.asked.push_back(number);
        if (number == stop_after_page) stop.store(true);
        return answers.at(number - 1);
      },
      [&](const json& answer, std::uint64_t limit) {
        run.limits.push_back(limit);
        return map_list_at(answer, "/items", "no items", limit, keep_titled);
      });
  return run;
}

TEST(CollectPages, AsksFurtherPagesWithTheMissingCountUntilEnough) {
  std::atomic<bool> stop{false};
  const auto run = run_pages({.wanted = 5, .last_page = 5, .stop_before_first = false},
                             {page({"a", "b"}, true), page({"c", "d"}, true), page({"e", "f"}, true)}, stop);
  EXPECT_EQ(run.asked, (std::vector<std::uint64_t>{1, 2, 3}));
  // Each request asks for the records still missing. 5 are wanted; after 2 kept it asks for 3, and
  // after 4 it asks for 1. "f" is never kept.
  EXPECT_EQ(run.limits, (std::vector<std::uint64_t>{5, 3, 1}));
  EXPECT_EQ(titles(*run.outcome), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(CollectPages, EndsWithoutANextLinkOrAfterTheLastPlannedPage) {
  std::atomic<bool> stop{false};
  // Page 2 has no next link, so collection ends there although 9 records are wanted.
  auto run = run_pages({.wanted = 9, .last_page = 5, .stop_before_first = false},
                       {page({"a"}, true), page({"b"}, false)}, stop);
  EXPECT_EQ(run.asked, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(titles(*run.outcome), (std::vector<std::string>{"a", "b"}));

  // last_page 2 ends the run even though page 2 has a next link.
  run = run_pages({.wanted = 9, .last_page = 2, .stop_before_first = false},
                  {page({"a"}, true), page({"b"}, true), page({"c"}, true)}, stop);
  EXPECT_EQ(run.asked, (std::vector<std::uint64_t>{1, 2}));

  // With nothing wanted, no page is asked for and the result is an empty success.
  run = run_pages({.wanted = 0, .last_page = 0, .stop_before_first = true}, {}, stop);
  EXPECT_TRUE(run.asked.empty());
  EXPECT_TRUE(run.outcome->empty());
}

TEST(CollectPages, TheStopFlagBeforeAFurtherPageDropsEverything) {
  std::atomic<bool> stop{false};
  // The flag is set while page 1 is fetched. It is checked before page 2, and the run ends in the
  // stopped error with "a" discarded.
  const auto run = run_pages({.wanted = 9, .last_page = 5, .stop_before_first = false},
                             {page({"a"}, true), page({"b"}, true)}, stop, /*stop_after_page=*/1);
  EXPECT_EQ(run.asked, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(run.outcome.error(), FetchError::stopped());
}

TEST(CollectPages, TheStopFlagIsReadBeforePageOneOnlyWhenThePlanSaysSo) {
  std::atomic<bool> stop{true};
  // The flag is already set, yet page 1 is still fetched because the plan does not ask for a check
  // before it.
  auto run = run_pages({.wanted = 1, .last_page = 1, .stop_before_first = false}, {page({"a"}, false)}, stop);
  EXPECT_EQ(titles(*run.outcome), std::vector<std::string>{"a"});
  run = run_pages({.wanted = 1, .last_page = 1, .stop_before_first = true}, {page({"a"}, false)}, stop);
  EXPECT_TRUE(run.asked.empty());
  EXPECT_EQ(run.outcome.error(), FetchError::stopped());
}

TEST(CollectPages, AFailureOnALaterPageDropsEarlierRecords) {
  std::atomic<bool> stop{false};
  // A failure on page 2 replaces the whole outcome, so "a" from page 1 is lost.
  auto run = run_pages({.wanted = 9, .last_page = 5, .stop_before_first = false},
                       {page({"a"}, true), std::unexpected(FetchError::status(502))}, stop);
  EXPECT_EQ(run.outcome.error(), FetchError::status(502));
  run = run_pages({.wanted = 9, .last_page = 5, .stop_before_first = false},
                  {page({"a"}, true), json::object()}, stop);
  EXPECT_EQ(run.outcome.error(), FetchError::shape("no items"));
}

TEST(AskFirstPageOrSimplified, RetriesOnceOn400Or500WithADifferentNonEmptyText) {
  struct Case {
    std::string query;
    FetchError first;
    std::vector<std::string> expected_asks;
    std::string query_after;
    bool succeeds;
  };
  // A retry happens only on status 400 or 500, and only when the simplified text is non-empty and
  // differs from the query. After a successful retry the caller's query holds the simplified text.
  // Otherwise only one request is sent and the first error is returned.
  const Case cases[] = {
      {"title:(ocean)", FetchError::status(400), {"title:(ocean)", "title ocean"}, "title ocean", true},
      {"a/b AND c", FetchError::status(500), {"a/b AND c", "a b and c"}, "a b and c", true},
      {"(*)", FetchError::status(400), {"(*)"}, "(*)", false},
      {"ocean heat", FetchError::status(400), {"ocean heat"}, "ocean heat", false},
      {"title:(ocean)", FetchError::status(503), {"title:(ocean)"}, "title:(ocean)", false},
      {"title:(ocean)", FetchError::timeout(), {"title:(ocean)"}, "title:(ocean)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::vector<std::string> asks;
    std::string query = c.query;
    const auto outcome = ask_first_page_or_simplified(query, simplify_lucene_query, [&](std::string_view text) {
      asks.emplace_back(text);
      if (asks.size() == 1) return JsonOrError(std::unexpected(c.first));
      return JsonOrError(json::object());
    });
    EXPECT_EQ(asks, c.expected_asks);
    EXPECT_EQ(query, c.query_after);
    EXPECT_EQ(outcome.has_value(), c.succeeds);
    if (!c.succeeds) {
      EXPECT_EQ(outcome.error(), c.first);
    }
  }
}

TEST(AskFirstPageOrSimplified, TheSecondFailureDecidesAndKeepsTheQuery) {
  std::string query = "a:b";
  int calls = 0;
  const auto outcome = ask_first_page_or_simplified(query, simplify_lucene_query, [&](std::string_view) {
    return JsonOrError(std::unexpected(++calls == 1 ? FetchError::status(400) : FetchError::status(404)));
  });
  // When the retry also fails, its error, 404, is returned and the caller's query stays as it was.
  EXPECT_EQ(outcome.error(), FetchError::status(404));
  EXPECT_EQ(query, "a:b");
}

TEST(GuardCrash, TurnsAnEscapingExceptionIntoTheCrashShape) {
  const auto crashed = [] { return DatasetsOrError(std::unexpected(FetchError::crashed())); };
  // Any escaping exception, including a JSON type error from get<std::string> on a number, becomes
  // the result of the fallback. FetchError::crashed() compares equal to the shape "the adapter
  // crashed".
  const auto outcome = guard_crash([]() -> DatasetsOrError { throw std::runtime_error("boom"); }, crashed);
  EXPECT_EQ(outcome.error(), FetchError::shape("the adapter crashed"));
  const auto wrong_type = guard_crash([]() -> DatasetsOrError {
    (void)json::parse("[1]").at(0).get<std::string>();
    return std::vector<Dataset>{};
  }, crashed);
  EXPECT_EQ(wrong_type.error(), FetchError::shape("the adapter crashed"));
}

TEST(RequiredKey, AnEmptySlotIsUnauthorized401AndAKeyIsItsTokenOrKeyPart) {
  testing_support::AdapterHarness harness;
  // An empty slot gives unauthorized(401) without sending any request, as the final check
  // confirms.
  EXPECT_EQ(required_key(harness.ctx(), KeySlot::Github).error(), FetchError::unauthorized(401));
  harness.credentials.keys[slot_index(KeySlot::Github)] =
      SlotKey{BearerCredential{"tok"}, EnvSource{"GITHUB_TOKEN"}};
  harness.credentials.keys[slot_index(KeySlot::Kaggle)] =
      SlotKey{BasicCredential{"user", "secret"}, EnvSource{"KAGGLE_API_TOKEN"}};
  const auto github = required_key(harness.ctx(), KeySlot::Github);
  ASSERT_TRUE(github.has_value());
  // key_text returns the token of a bearer credential, and for a basic credential its secret
  // rather than the user.
  EXPECT_EQ(key_text(**github), "tok");
  EXPECT_EQ(key_text(**required_key(harness.ctx(), KeySlot::Kaggle)), "secret");
  EXPECT_TRUE(harness.requests().empty());
}

TEST(JsonTextIs, ComparesAStringExactly) {
  const json value = json::parse(R"({"a": "doi", "b": " doi", "c": "DOI", "d": 1})");
  // The match is exact. A leading space, a different case, a non-string value and a missing
  // pointer all compare false.
  EXPECT_TRUE(json_text_is(value, "/a", "doi"));
  for (const char* pointer : {"/b", "/c", "/d", "/missing"}) {
    EXPECT_FALSE(json_text_is(value, pointer, "doi")) << pointer;
  }
}

}  // namespace query_helpers_test
}  // namespace vlk
