/*
 * Tests the notes printed after a search: failure notes with optional key hints, the count of
 * offline sources with nothing cached, notes on catalogs still downloading or searched while
 * expired, and the helpers that name or count sources. The notes helper wraps search_note_lines
 * with a cache directory that is not expected to exist, so no failure records are found unless a
 * test passes a real one. The last test calls search_notes itself to check that each note becomes
 * a JSON warning event and that quiet mode prints nothing.
 */
#include "find/search_notes.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "cache/entry.hpp"
#include "cache/store.hpp"
#include "sources/registry.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_dir.hpp"
#include "support/search_fixture.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using output_testing::OutputCapture;
using output_testing::OutputSettingsScope;
using testing_support::ScratchDir;
using testing_support::outcome;
using testing_support::write_file;

// The defaults are no background download and an absent cache directory, so only the outcomes
// shape the notes. The program name is fixed as vlk, so that name appears in doctor hints.
std::vector<std::string> notes(const std::vector<SourceOutcome>& outcomes, bool background = false,
                               const fs::path& cache_dir = "/nonexistent/vlk-cache") {
  return search_note_lines(outcomes, background, cache_dir, "vlk");
}

// A 403 refusal from github adds a hint naming its token variable and the doctor command. Failures
// from several sources share one line, separated by commas, each with its reason in parentheses.
TEST(FailureNotes, OneFailedSourceWithAndWithoutKeyHint) {
  EXPECT_EQ(notes({outcome("github", SourceStatus::failed(FetchError::refused(403)))}),
            std::vector<std::string>{"no answer from github (refused the request (HTTP 403); "
                                     "$GITHUB_TOKEN may lift it, see `vlk doctor`)"});
  // A row without a key gets no hint, and neither does a rejected key.
  EXPECT_EQ(notes({outcome("zenodo", SourceStatus::failed(FetchError::refused(403))),
                   outcome("fred", SourceStatus::failed(FetchError::unauthorized(401)))}),
            std::vector<std::string>{"no answer from zenodo (refused the request (HTTP 403)), "
                                     "fred (rejected the credentials (HTTP 401))"});
}

// Offline failures are counted on their own line instead of being named. Missing key, resting, not
// waited, stale cache, expired catalog and ok outcomes add no failure item at all.
TEST(FailureNotes, OnlyFailuresOtherThanOfflineAreNamed) {
  using namespace std::chrono_literals;
  const std::vector<SourceOutcome> outcomes{
      outcome("zenodo", SourceStatus::failed(FetchError::offline())),
      outcome("fred", SourceStatus::missing_key(KeySlot::Fred)),
      outcome("osf", SourceStatus::resting(30)),
      outcome("figshare", SourceStatus::not_waited(1s)),
      outcome("datacite", SourceStatus::stale_cache(FetchError::timeout())),
      outcome("openml", SourceStatus::expired_catalog()),
      outcome("harvard-dataverse", SourceStatus::ok()),
  };
  EXPECT_EQ(failure_items(outcomes, "vlk"), std::vector<std::string>{});
  EXPECT_EQ(notes(outcomes), std::vector<std::string>{"1 source had nothing cached (--offline)"});

  const std::vector<SourceOutcome> three{outcome("zenodo", SourceStatus::failed(FetchError::offline())),
                                         outcome("osf", SourceStatus::failed(FetchError::offline())),
                                         outcome("figshare", SourceStatus::failed(FetchError::offline()))};
  EXPECT_EQ(notes(three), std::vector<std::string>{"3 sources had nothing cached (--offline)"});
}

// One downloading source is named with singular wording, two are named with plural wording, and
// four pass the three-name limit and become a count. The background flag switches the tail to say
// that the download goes on; without it, the warm command is suggested.
TEST(DownloadingNotes, OneWithBackgroundAndFourWithout) {
  EXPECT_EQ(notes({outcome("openml", SourceStatus::downloading())}, true),
            std::vector<std::string>{
                "openml was still downloading its catalog; the download goes on in the background for the next "
                "search"});
  EXPECT_EQ(notes({outcome("openml", SourceStatus::downloading()), outcome("uci", SourceStatus::downloading())}),
            std::vector<std::string>{
                "openml, uci were still downloading their catalogs; `velkaris cache warm` fetches them once"});
  EXPECT_EQ(notes({outcome("openml", SourceStatus::downloading()), outcome("uci", SourceStatus::downloading()),
                   outcome("aws", SourceStatus::downloading()), outcome("tfds", SourceStatus::downloading())}),
            std::vector<std::string>{
                "4 sources were still downloading their catalogs; `velkaris cache warm` fetches them once"});
  EXPECT_EQ(notes({outcome("openml", SourceStatus::downloading())}, false),
            std::vector<std::string>{
                "openml was still downloading its catalog; `velkaris cache warm` fetches it once"});
}

// Failure records are written for six sources. Only catalog rows that are expired or still
// downloading and whose record reads as text get a line, with the record's text quoted in
// parentheses. Records that are unreadable or hold no text are deleted, while readable ones stay.
TEST(DownloadFailureNotes, ReadForEveryCatalogRowAndShownForMissingOrExpired) {
  ScratchDir cache;
  const auto record_path = [&](std::string_view id) {
    return *cache_entry_path(cache.path(), CacheNamespace::Failures, id);
  };
  write_file(record_path("openml"), failure_entry_json(1, "timed out"));
  write_file(record_path("uci"), failure_entry_json(1, "answered HTTP 500"));
  write_file(record_path("aws"), failure_entry_json(1, "unreachable (x)"));
  // These bytes are not valid UTF-8 text, so the record cannot be used.
  write_file(record_path("tfds"), std::string("\xff\xfe not text"));
  // A well-formed entry whose value is null instead of text.
  write_file(record_path("worldbank"), R"({"stored":1,"version":"0.9.0","value":null})");
  // zenodo is a live row, so its failure record is never consulted.
  write_file(record_path("zenodo"), failure_entry_json(1, "live rows are never read"));

  const std::vector<SourceOutcome> outcomes{
      outcome("openml", SourceStatus::expired_catalog()), outcome("uci", SourceStatus::downloading()),
      outcome("aws", SourceStatus::ok()),                 outcome("tfds", SourceStatus::downloading()),
      outcome("worldbank", SourceStatus::downloading()),  outcome("zenodo", SourceStatus::failed(FetchError::timeout())),
  };
  // Only the live failure note and the two download-failure notes are pinned; lines[1] is left
  // unchecked.
  const std::vector<std::string> lines = notes(outcomes, true, cache.path());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "no answer from zenodo (timed out)");
  EXPECT_EQ(lines[2], "openml was searched from an expired catalog; its last download failed (timed out)");
  EXPECT_EQ(lines[3], "uci has no catalog yet; its last download failed (answered HTTP 500)");

  EXPECT_TRUE(fs::exists(record_path("aws")));    // readable, left for the next download
  EXPECT_TRUE(fs::exists(record_path("openml")));
  EXPECT_FALSE(fs::exists(record_path("tfds")));  // not UTF-8
  EXPECT_FALSE(fs::exists(record_path("worldbank")));  // not a text value
  EXPECT_TRUE(fs::exists(record_path("zenodo")));
}

TEST(NotWaitedNames, InOrderAndEmptyWithoutAny) {
  using namespace std::chrono_literals;
  EXPECT_TRUE(not_waited_names({outcome("zenodo", SourceStatus::ok())}).empty());
  const std::vector<SourceOutcome> outcomes{outcome("zenodo", SourceStatus::not_waited(2s)),
                                            outcome("osf", SourceStatus::ok()),
                                            outcome("figshare", SourceStatus::not_waited(2s))};
  // Names keep the order of the outcomes, and ids with any other status are skipped.
  EXPECT_EQ(not_waited_names(outcomes), (std::vector<std::string_view>{"zenodo", "figshare"}));
}

// Three names or fewer are joined with commas, and more become a count. count_noun adds an s to
// every count except one, including zero.
TEST(NamesOrCount, UpToThreeNamesElseACount) {
  EXPECT_EQ(names_or_count({"a"}), "a");
  EXPECT_EQ(names_or_count({"a", "b", "c"}), "a, b, c");
  EXPECT_EQ(names_or_count({"a", "b", "c", "d", "e"}), "5 sources");
  EXPECT_EQ(count_noun(1, "source"), "1 source");
  EXPECT_EQ(count_noun(0, "result"), "0 results");
}

// In Json mode each note becomes one warning event line on stderr, in note order. The offline
// count stays a separate event from the named failure.
TEST(SearchNotes, PrintsEachNoteAsAWarning) {
  OutputSettingsScope settings(StatusMode::Json);
  OutputCapture capture(StdStream::Stderr);
  search_notes({outcome("zenodo", SourceStatus::failed(FetchError::timeout())),
                outcome("osf", SourceStatus::failed(FetchError::offline()))},
               false, "/nonexistent/vlk-cache");
  EXPECT_EQ(capture.text(),
            R"x({"event":"warning","message":"no answer from zenodo (timed out)","schema":"velkaris-events/1"})x"
            "\n"
            R"x({"event":"warning","message":"1 source had nothing cached (--offline)","schema":"velkaris-events/1"})x"
            "\n");

  // The Quiet scope set afterwards silences the same kind of call completely.
  OutputSettingsScope quiet(StatusMode::Quiet);
  OutputCapture silent(StdStream::Stderr);
  search_notes({outcome("zenodo", SourceStatus::failed(FetchError::timeout()))}, false, "/nonexistent/vlk-cache");
  EXPECT_EQ(silent.text(), "");
}

}  // namespace
}  // namespace vlk
