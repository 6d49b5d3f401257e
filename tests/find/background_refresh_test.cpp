/*
 * Checks the background catalog refresh. refresh_ids picks the sources a search should download
 * again, and refresh_in_background claims a warming marker in the cache for each one before
 * handing the claimed ids to a single child start. The start is injected as a WarmChildStarter, so
 * Starts records it instead of launching a process. The tests cover markers that are already held,
 * stale or impossible to make, outage markers, failed starts and the offline flag.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache/store.hpp"
#include "find/catalog/background_refresh.hpp"
#include "support/scratch_dir.hpp"
#include "support/search_fixture.hpp"

namespace vlk {
namespace {

using testing_support::outcome;
using testing_support::ScratchDir;

// Records every start instead of starting a process.
struct Starts {
  // What each start reports back; false stands for a child that could not start.
  bool succeed = true;
  std::vector<std::vector<std::string>> calls;

  WarmChildStarter starter() {
    return [this](const std::filesystem::path&, const std::vector<std::string_view>& ids) {
      calls.emplace_back(ids.begin(), ids.end());
      return succeed;
    };
  }
};

// True when the Warming namespace holds a marker for id that cache_marker_age gives an age for.
bool marker_fresh(const ScratchDir& dir, const char* id) {
  return cache_marker_age(dir.path(), CacheNamespace::Warming, id).has_value();
}

TEST(RefreshIds, OnlyCatalogRowsThatAnsweredExpiredOrAreDownloading) {
  const std::vector<SourceOutcome> outcomes = {
      outcome("imf", SourceStatus::expired_catalog()),
      outcome("zenodo", SourceStatus::expired_catalog()),  // not a catalog row
      outcome("ecb", SourceStatus::failed(FetchError::timeout())),
      outcome("openml", SourceStatus::ok()),
      outcome("planetary-computer", SourceStatus::downloading()),
      outcome("eurostat", SourceStatus::not_waited(std::chrono::seconds(3))),
  };
  // Only catalog rows that came back expired or downloading are kept, in outcome order. zenodo is
  // not a catalog row, and the failed, ok and not-waited rows are left out.
  EXPECT_EQ(refresh_ids(outcomes), (std::vector<std::string_view>{"imf", "planetary-computer"}));
}

TEST(BackgroundRefresh, ClaimsAndStartsOneChildForTheClaimedIds) {
  const ScratchDir dir;
  ASSERT_TRUE(mark_warming(dir.path(), "ecb"));  // another search's download
  Starts starts;
  const std::vector<SourceOutcome> outcomes = {outcome("imf", SourceStatus::expired_catalog()),
                                               outcome("ecb", SourceStatus::downloading()),
                                               outcome("oecd", SourceStatus::downloading())};
  // ecb's marker is already held, so only imf and oecd are claimed, and both go to one start.
  EXPECT_TRUE(refresh_in_background(dir.path(), outcomes, false, starts.starter()));
  EXPECT_EQ(starts.calls, (std::vector<std::vector<std::string>>{{"imf", "oecd"}}));
  EXPECT_TRUE(marker_fresh(dir, "imf"));
  EXPECT_TRUE(marker_fresh(dir, "oecd"));

  // A second search finds every marker taken: no child, but a download is under way.
  Starts second;
  // Returns true with no start, because the downloads are already under way.
  EXPECT_TRUE(refresh_in_background(dir.path(), outcomes, false, second.starter()));
  EXPECT_TRUE(second.calls.empty());
}

TEST(BackgroundRefresh, NothingToDoOfflineOrWithoutRefreshIds) {
  const ScratchDir dir;
  Starts starts;
  // Offline, with nothing to refresh, or with no outcomes at all, nothing starts and no warming
  // directory is made.
  EXPECT_FALSE(refresh_in_background(dir.path(), {outcome("imf", SourceStatus::expired_catalog())}, true,
                                     starts.starter()));
  EXPECT_FALSE(refresh_in_background(dir.path(), {outcome("imf", SourceStatus::ok())}, false, starts.starter()));
  EXPECT_FALSE(refresh_in_background(dir.path(), {}, false, starts.starter()));
  EXPECT_TRUE(starts.calls.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "warming"));
}

TEST(BackgroundRefresh, AChildThatCannotStartReleasesItsClaims) {
  const ScratchDir dir;
  Starts failing;
  failing.succeed = false;
  const std::vector<SourceOutcome> outcomes = {outcome("imf", SourceStatus::expired_catalog()),
                                               outcome("bis", SourceStatus::downloading())};
  // A failed start returns false and removes the markers it had claimed.
  EXPECT_FALSE(refresh_in_background(dir.path(), outcomes, false, failing.starter()));
  EXPECT_FALSE(std::filesystem::exists(dir / "warming/imf.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "warming/bis.json"));

  // The next search tries again.
  Starts next;
  EXPECT_TRUE(refresh_in_background(dir.path(), outcomes, false, next.starter()));
  EXPECT_EQ(next.calls.size(), 1u);
}

TEST(BackgroundRefresh, ASourceRestingAfterAnOutageIsNotDownloaded) {
  const ScratchDir dir;
  cache_put_marker(dir.path(), CacheNamespace::Outages, "imf", unix_now_s());
  // imf's fresh outage marker keeps it out, while oecd's 900-second-old one no longer counts.
  cache_put_marker(dir.path(), CacheNamespace::Outages, "oecd", unix_now_s() - 900);  // over, no longer counts
  Starts starts;
  const std::vector<SourceOutcome> outcomes = {outcome("imf", SourceStatus::expired_catalog()),
                                               outcome("oecd", SourceStatus::expired_catalog())};
  EXPECT_TRUE(refresh_in_background(dir.path(), outcomes, false, starts.starter()));
  EXPECT_EQ(starts.calls, (std::vector<std::vector<std::string>>{{"oecd"}}));
  EXPECT_FALSE(marker_fresh(dir, "imf"));

  Starts alone;
  // With only the resting source there is nothing to start, so the result is false.
  EXPECT_FALSE(refresh_in_background(dir.path(), {outcomes.front()}, false, alone.starter()));
  EXPECT_TRUE(alone.calls.empty());
}

TEST(BackgroundRefresh, AStaleMarkerIsClaimedAgain) {
  const ScratchDir dir;
  // A 900-second-old warming marker is treated as abandoned and claimed again.
  ASSERT_TRUE(mark_warming(dir.path(), "imf", unix_now_s() - 900));  // its child died 15 minutes ago
  Starts starts;
  EXPECT_TRUE(refresh_in_background(dir.path(), {outcome("imf", SourceStatus::expired_catalog())}, false,
                                    starts.starter()));
  EXPECT_EQ(starts.calls, (std::vector<std::vector<std::string>>{{"imf"}}));
}

TEST(BackgroundRefresh, NoClaimAndNoFreshMarkerMeansNoDownload) {
  const ScratchDir dir;
  // A cache where no marker can be made: its "warming" is a file.
  testing_support::write_file(dir / "warming", "");
  Starts starts;
  // With no claim made and no fresh marker showing another download, the result is false.
  EXPECT_FALSE(refresh_in_background(dir.path(), {outcome("imf", SourceStatus::expired_catalog())}, false,
                                     starts.starter()));
  EXPECT_TRUE(starts.calls.empty());
}

TEST(WarmChild, ArgumentsAndExecutable) {
  // The child runs quietly as "cache warm", with the ids joined by commas into one --source value.
  EXPECT_EQ(warm_child_arguments({"imf", "ecb"}),
            (std::vector<std::string>{"--quiet", "cache", "warm", "--source", "imf,ecb"}));
  const auto exe = current_executable();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_TRUE(std::filesystem::exists(*exe));
  // An executable that does not exist makes the spawn return false.
  EXPECT_FALSE(spawn_warm_child("/nonexistent/velkaris", "/tmp", {"imf"}));
}

}  // namespace
}  // namespace vlk
