/*
 * Tests the pieces of the search command that users see: the text of each search error, which
 * error is picked from a list of source outcomes, the stage line, the per-source detail line,
 * query joining, the not-waited warning, and how run_search handles an empty source choice.
 * Outcomes come from the fixture's outcome helper, so each test feeds in plain values and compares
 * strings or errors. The certificate hint is passed as a function, so a test can prove that it is
 * read only when the certificate error is chosen.
 */
#include "find/search_command.hpp"

#include <gtest/gtest.h>

#include "sources/registry.hpp"
#include "support/output_capture.hpp"
#include "support/search_fixture.hpp"

namespace vlk {
namespace {

using namespace std::chrono_literals;
using Kind = SearchError::Kind;
using output_testing::EnvScope;
using output_testing::OutputCapture;
using output_testing::OutputSettingsScope;
using testing_support::outcome;

// Hint handed to unanswered_error in the certificate case. The expected SearchError is built from
// this same function, so the two compare equal.
std::string fixed_hint() { return "set SSL_CERT_FILE to your root certificates"; }
// Passed for every case whose expected error is not Certificate. Reading it fails the test, which
// proves that unanswered_error asks for the hint only when it picks the certificate error.
std::string unexpected_hint() {
  ADD_FAILURE() << "the certificate hint is read only for the Certificate error";
  return {};
}

// Each message is the problem line, a newline, then an indented "Try:" suggestion. fmt_debug gives
// the kind's name, and for Certificate it adds the hint in quotes.
TEST(SearchErrorText, MessagesAndDebugForms) {
  EXPECT_EQ(SearchError(Kind::AllFailed).message(),
            "every source failed, so there is nothing to show\n  Try:   check the connection, then `velkaris search "
            "... -v` for each source's error");
  EXPECT_EQ(SearchError(Kind::Offline).message(),
            "no source could be reached; this machine looks offline\n  Try:   check the connection, or add "
            "--offline to search what is cached");
  EXPECT_EQ(SearchError::certificate("trust the CA").message(),
            "no source's certificate could be verified, so none answered\n  Try:   trust the CA");
  EXPECT_EQ(SearchError(Kind::Unanswered).message(),
            "no source answered before the deadline\n  Try:   search again in a minute, or add --timeout 0 to "
            "wait for every source");
  EXPECT_EQ(SearchError(Kind::NothingCached).message(),
            "nothing cached answers this query\n  Try:   run it once without --offline, or `velkaris cache warm` "
            "while online");
  EXPECT_EQ(SearchError(Kind::NothingRan).message(),
            "none of the chosen sources can run\n  Try:   `velkaris sources` shows which keys are missing");
  EXPECT_EQ(SearchError(Kind::Resting).message(),
            "every chosen source failed minutes ago and is resting, so none was asked\n  Try:   name them with -s "
            "to ask anyway, or add --offline to search what is cached");
  EXPECT_EQ(SearchError(Kind::NoneSelected).message(),
            "no source is left after -s, -c and -x\n  Try:   `velkaris sources` lists the ids and categories; "
            "VELKARIS_EXCLUDE counts as -x");
  EXPECT_EQ(SearchError(Kind::NoneSelected).fmt_debug(), "NoneSelected");
  EXPECT_EQ(SearchError::certificate("h").fmt_debug(), "Certificate(\"h\")");
  // A hint with braces is filled in as it is.
  EXPECT_TRUE(SearchError::certificate("{}").message().ends_with("Try:   {}"));
}

// nothing_ran_error gives NothingRan when every outcome lacks a key, and Resting when a resting
// source sits among missing keys. It gives nothing once any source actually ran, even if that
// source failed.
TEST(SearchErrorChoice, NothingRanOrResting) {
  EXPECT_EQ(nothing_ran_error({outcome("fred", SourceStatus::missing_key(KeySlot::Fred)),
                               outcome("roboflow", SourceStatus::missing_key(KeySlot::Roboflow))}),
            SearchError(Kind::NothingRan));
  EXPECT_EQ(nothing_ran_error({outcome("fred", SourceStatus::missing_key(KeySlot::Fred)),
                               outcome("zenodo", SourceStatus::resting(40))}),
            SearchError(Kind::Resting));
  EXPECT_EQ(nothing_ran_error({outcome("fred", SourceStatus::missing_key(KeySlot::Fred)),
                               outcome("zenodo", SourceStatus::failed(FetchError::timeout()))}),
            std::nullopt);
}

// Each case pins one step of the order unanswered_error follows. Offline mode with nothing cached
// wins first. Next come sources not waited for or still downloading, which give Unanswered. Then
// comes all-unreachable, which gives Offline.
TEST(SearchErrorChoice, WhenNothingAnsweredInOrder) {
  const auto unreachable = SourceStatus::failed(FetchError::unreachable("no route"));
  const auto certificate = SourceStatus::failed(FetchError::certificate("bad issuer"));
  const auto missing = SourceStatus::missing_key(KeySlot::Fred);
  struct Case {
    std::vector<SourceOutcome> outcomes;
    bool offline;
    SearchError expected;
  };
  // Missing-key and resting rows are left out of the choice. So two unreachable sources give
  // Offline, and a single certificate failure gives Certificate. Mixing a certificate failure with
  // an unreachable one, or a plain HTTP error, gives AllFailed.
  const std::vector<Case> cases = {
      // --offline wins even over sources not waited for.
      {{outcome("zenodo", SourceStatus::not_waited(2s)), outcome("osf", SourceStatus::failed(FetchError::offline()))},
       true,
       SearchError(Kind::NothingCached)},
      {{outcome("zenodo", SourceStatus::not_waited(2s)), outcome("osf", unreachable)}, false,
       SearchError(Kind::Unanswered)},
      {{outcome("openml", SourceStatus::downloading()), outcome("osf", unreachable)}, false,
       SearchError(Kind::Unanswered)},
      {{outcome("zenodo", unreachable), outcome("osf", unreachable), outcome("fred", missing)}, false,
       SearchError(Kind::Offline)},
      {{outcome("zenodo", certificate), outcome("github", SourceStatus::resting(3))}, false,
       SearchError::certificate(fixed_hint())},
      {{outcome("zenodo", certificate), outcome("osf", unreachable)}, false, SearchError(Kind::AllFailed)},
      {{outcome("zenodo", SourceStatus::failed(FetchError::status(503)))}, false, SearchError(Kind::AllFailed)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Picks which hint function to pass. The case index is streamed into each failure so that the
    // failing case can be told apart.
    const bool wants_hint = cases[i].expected.kind() == Kind::Certificate;
    EXPECT_EQ(unanswered_error(cases[i].outcomes, cases[i].offline, wants_hint ? &fixed_hint : &unexpected_hint),
              cases[i].expected)
        << "case " << i;
  }
}

// The count chooses singular or plural, the offline flag adds ", offline", and a nonzero key count
// adds a clause pointing at the given program name's doctor command.
TEST(StageLine, CountsQueryOfflineAndKeys) {
  EXPECT_EQ(search_stage_message(33, "sea surface temperature", false, 0, "vlk"),
            "searching 33 sources for \"sea surface temperature\"");
  EXPECT_EQ(search_stage_message(1, "q", true, 0, "velkaris"), "searching 1 source for \"q\", offline");
  EXPECT_EQ(search_stage_message(5, "q", false, 1, "vlk"), "searching 5 sources for \"q\"; 1 needs a key, see `vlk doctor`");
  EXPECT_EQ(search_stage_message(70, "q", true, 3, "velkaris"),
            "searching 70 sources for \"q\", offline; 3 need a key, see `velkaris doctor`");
}

// As the expected string shows, each escape character, the bell and the right-to-left override
// become a space while the printable text between them is kept. This means a query cannot send
// control sequences to the terminal.
TEST(StageLine, QueryIsShownWithoutEscapeSequencesOrDirectionOverrides) {
  EXPECT_EQ(search_stage_message(2, "sea\x1b[2J\x1b]0;owned\x07 ice\u202e", false, 0, "vlk"),
            "searching 2 sources for \"sea [2J ]0;owned  ice\"");
}

// With no credentials, two of these four registry rows count as missing. Giving the Fred slot a
// key drops the count to one, so a supplied credential takes its row out of the count.
TEST(StageLine, MissingKeysCountOnlyRequiredKeysWithoutACredential) {
  const std::vector<const SourceSpec*> rows{find_source("fred"), find_source("roboflow"), find_source("github"),
                                            find_source("zenodo")};
  Credentials none;
  EXPECT_EQ(count_missing_keys(rows, none), 2u);
  Credentials with_fred;
  with_fred.keys[slot_index(KeySlot::Fred)] = SlotKey{BearerCredential{"k"}, EnvSource{"FRED_API_KEY"}};
  EXPECT_EQ(count_missing_keys(rows, with_fred), 1u);
}

// Elapsed time is cut to whole milliseconds, so 812 700 us prints as 812 ms. The id, the time and
// the result count are padded to fixed widths so that lines align, and the status label ends the
// line. The not-waited label shows whole seconds, so 1 500 ms reads as 1 s.
TEST(DetailLine, PaddedColumns) {
  SourceOutcome out = outcome("zenodo", SourceStatus::ok());
  out.elapsed = 812'700us;
  out.datasets.resize(10);
  EXPECT_EQ(source_detail_line(out), "zenodo                   812 ms   10 results  ok");
  SourceOutcome slow = outcome("harvard-dataverse", SourceStatus::not_waited(1'500ms));
  slow.elapsed = 123'456ms;
  EXPECT_EQ(source_detail_line(slow), "harvard-dataverse      123456 ms    0 results  not waited for after 1 s");
}

// Words are joined with single spaces and otherwise kept as given. A word's own leading space
// therefore yields two spaces, and path-like text passes through unchanged.
TEST(Query, WordsJoinedAsTheyAre) {
  EXPECT_EQ(join_query({"Sea", " ice", "../x"}), "Sea  ice ../x");
  EXPECT_EQ(join_query({"one"}), "one");
}

// No warning is given without a not-waited outcome. Otherwise only the not-waited ids are named:
// one id is shown by name, and five become a count.
TEST(NotWaitedWarning, NamesOrCount) {
  EXPECT_EQ(not_waited_warning({outcome("zenodo", SourceStatus::ok())}), std::nullopt);
  EXPECT_EQ(not_waited_warning({outcome("zenodo", SourceStatus::not_waited(1s)), outcome("osf", SourceStatus::ok())}),
            "zenodo not waited for");
  std::vector<SourceOutcome> five;
  for (const char* id : {"zenodo", "osf", "figshare", "datacite", "borealis"})
    five.push_back(outcome(id, SourceStatus::not_waited(1s)));
  EXPECT_EQ(not_waited_warning(five), "5 sources not waited for");
}

// The only and exclude lists name the same source, which leaves none selected. The run must fail
// with NoneSelected and leave both streams empty, which proves the check happens before any
// output.
TEST(RunSearch, EmptyChoiceFailsBeforeAnyOutput) {
  OutputSettingsScope settings(StatusMode::Plain);
  OutputCapture out(StdStream::Stdout);
  OutputCapture err(StdStream::Stderr);
  SearchArgs args;
  args.query = {"ocean"};
  args.selection.only = {"zenodo"};
  args.selection.exclude = {"zenodo"};
  const Status status = run_search(args, RunSettings{});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), SearchError(Kind::NoneSelected).message());
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace vlk
