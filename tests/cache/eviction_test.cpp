/*
 * Tests cache eviction in two layers. evict_listed walks a listing against CacheLimits and calls a
 * callback to delete each file it picks. list_cache_files and evict_cache do the same on real
 * files under a scratch directory. The walk helper records what would go without touching disk, so
 * order, tie-breaking, undeletable files and the sweep of stale temporary files can be checked by
 * name. The on-disk tests use sparse files sized in megabytes.
 */
#include "cache/eviction.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "cache/listing.hpp"
#include "lib/settings.hpp"
#include "support/scratch_dir.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using testing_support::set_mtime;
using testing_support::write_file;

constexpr std::int64_t NOW = 1'700'000'000;

// Builds a listing entry whose path is the namespace directory plus the name. No file exists for
// it.
CacheFile listed(std::string name, CacheNamespace ns, std::int64_t mtime_s, std::uint64_t size_bytes,
                 std::uint32_t mtime_ns = 0) {
  return CacheFile{fs::path(std::string(namespace_dir(ns))) / name, FileTime{mtime_s, mtime_ns}, size_bytes, ns};
}

// Runs the walk over a listing, deleting nothing on disk; returns the names
// deleted, in order. Names in `stuck` fail to delete.
std::vector<std::string> walk(std::vector<CacheFile> files, CacheLimits limits, std::set<std::string> stuck = {}) {
  std::vector<std::string> deleted;
  evict_listed(std::move(files), limits, NOW, [&](const fs::path& path) {
    const std::string name = path.filename().string();
    if (stuck.contains(name)) return false;
    deleted.push_back(name);
    return true;
  });
  return deleted;
}

// A real file of a given length (sparse, so big sizes cost nothing).
void make_file(const fs::path& path, std::uint64_t size_bytes, std::int64_t mtime_s) {
  // Resizing an empty file makes it sparse, so multi-megabyte sizes use no disk space.
  write_file(path, "");
  fs::resize_file(path, size_bytes);
  set_mtime(path, mtime_s);
}

TEST(EvictionWalk, StopsExactlyAtTheLimits) {
  // The limits are 2000 files and 30,000,000 bytes, and the first file alone carries the whole
  // byte budget.
  const CacheLimits limits{2000, 30'000'000};
  std::vector<CacheFile> files;
  for (int i = 0; i < 2000; ++i)
    files.push_back(listed("q" + std::to_string(i), CacheNamespace::Queries, NOW - i, i == 0 ? 30'000'000 : 0));
  EXPECT_TRUE(walk(files, limits).empty()) << "2000 files at exactly the budget stay";

  // At 2002 files, two must go. Answers are taken before catalogs, so old-catalog stays despite
  // its mtime of 1. The two oldest answers are deleted: oldest at NOW-5000 and q1999 at NOW-1999.
  files.push_back(listed("oldest", CacheNamespace::Queries, NOW - 5000, 0));
  files.push_back(listed("old-catalog", CacheNamespace::Catalogs, 1, 0));
  EXPECT_EQ(walk(files, limits), (std::vector<std::string>{"oldest", "q1999"}))
      << "2002 files: the two oldest answers go";

  // Back at 2000 files but 30,000,001 bytes, removing only the oldest answer brings the total
  // within budget.
  files.resize(2000);
  files[1999].size_bytes = 1;  // one byte over the budget, in the oldest file
  EXPECT_EQ(walk(files, limits), std::vector<std::string>{"q1999"});
}

TEST(EvictionWalk, AnswersGoFirstThenCatalogsThenMarkers) {
  const std::vector<CacheFile> files = {
      listed("warming-ancient", CacheNamespace::Warming, 10, 1),
      listed("catalog-ancient", CacheNamespace::Catalogs, 20, 1),
      listed("failure-ancient", CacheNamespace::Failures, 5, 1),
      listed("query-new", CacheNamespace::Queries, NOW, 1),
      listed("outage-old", CacheNamespace::Outages, 30, 1),
      listed("catalog-new", CacheNamespace::Catalogs, NOW, 1),
      listed("query-old", CacheNamespace::Queries, NOW - 100, 1),
  };
  // Zero limits delete everything, which exposes the full order. Answers go first, oldest first,
  // then catalogs, then the failure, warming and outage markers, here in mtime order.
  EXPECT_EQ(walk(files, CacheLimits{0, 0}),
            (std::vector<std::string>{"query-old", "query-new", "catalog-ancient", "catalog-new", "failure-ancient",
                                      "warming-ancient", "outage-old"}));
}

TEST(EvictionWalk, TiesKeepListingOrderAndNanosecondsCount) {
  const std::vector<CacheFile> files = {
      listed("b-same", CacheNamespace::Queries, 100, 1),
      listed("a-same", CacheNamespace::Queries, 100, 1),
      listed("later-ns", CacheNamespace::Queries, 50, 1, 900),
      listed("earlier-ns", CacheNamespace::Queries, 50, 1, 100),
  };
  // Equal mtimes keep listing order, b-same before a-same, so names do not break ties. Within one
  // second the nanoseconds decide.
  EXPECT_EQ(walk(files, CacheLimits{0, 0}),
            (std::vector<std::string>{"earlier-ns", "later-ns", "b-same", "a-same"}));
}

TEST(EvictionWalk, UndeletableFileKeepsCountingAndTheNextGoesInstead) {
  const std::vector<CacheFile> files = {
      listed("q1", CacheNamespace::Queries, 1, 10),
      listed("q2", CacheNamespace::Queries, 2, 10),
      listed("q3", CacheNamespace::Queries, 3, 10),
      listed("c1", CacheNamespace::Catalogs, 0, 10),
  };
  // 40 bytes, budget 25: two must go; q1 will not, so q2 and q3 go.
  EXPECT_EQ(walk(files, CacheLimits{100, 25}, {"q1"}), (std::vector<std::string>{"q2", "q3"}));
  // Nothing deletable: the walk ends at the end of the list.
  EXPECT_TRUE(walk(files, CacheLimits{100, 0}, {"q1", "q2", "q3", "c1"}).empty());
}

// .tmpAbC123 is exactly STALE_TEMP_FILE_AGE_S old and is swept, while .tmpYoung1 is only 60 s old.
// .tmpShort and .tmp-x-yz1 are as old as .tmpOld999 but are not treated as temporary files. With a
// 16-byte budget, the 30 bytes drop to 20 after the sweep, which is still over. So src.json, the
// only answer, goes as well, leaving 15.
TEST(EvictionWalk, StaleTemporaryFilesAreSweptEvenUnderBudget) {
  const std::vector<CacheFile> files = {
      listed(".tmpAbC123", CacheNamespace::Catalogs, NOW - STALE_TEMP_FILE_AGE_S, 5),
      listed(".tmpYoung1", CacheNamespace::Catalogs, NOW - 60, 5),
      listed(".tmpShort", CacheNamespace::Catalogs, 1, 5),
      listed(".tmp-x-yz1", CacheNamespace::Catalogs, 1, 5),
      listed(".tmpOld999", CacheNamespace::Warming, 1, 5),
      listed("src.json", CacheNamespace::Queries, 1, 5),
  };
  EXPECT_EQ(walk(files, CacheLimits{}), (std::vector<std::string>{".tmpAbC123", ".tmpOld999"}));
  // A young temporary file counts as what its directory holds.
  EXPECT_EQ(walk(files, CacheLimits{100, 16}), (std::vector<std::string>{".tmpAbC123", ".tmpOld999", "src.json"}));
}

TEST(ListCacheFiles, ListsOnlyRegularFilesDirectlyInTheNamespaces) {
  const ScratchDir dir;
  // A missing root, or a root with no namespace directories, lists nothing.
  EXPECT_TRUE(list_cache_files(dir / "missing").empty());
  EXPECT_TRUE(list_cache_files(dir.path()).empty());

  write_file(dir / "failures/f.json", "12345");
  write_file(dir / "queries/q.json", "1");
  write_file(dir / "queries/.tmpAAAAAA", "22");
  // Only regular files directly inside a namespace directory are listed. The nested file, files at
  // the root or in other directories, and the symlinked file are left out.
  write_file(dir / "queries/nested/deep.json", "x");
  write_file(dir / "outside.json", "x");
  write_file(dir / "other/o.json", "x");
  fs::create_symlink(dir / "failures/f.json", dir / "queries/link.json");
  fs::create_symlink(dir / "queries", dir / "catalogs");  // a namespace that is a link is still listed
  set_mtime(dir / "failures/f.json", 1234, 567);

  auto files = list_cache_files(dir.path());
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(std::string(namespace_dir(f.ns)) + "/" + f.path.filename().string());
  // Queries come first in no fixed order within the directory, so the first two are compared as a
  // set. catalogs links to queries and lists the same two again, and failures comes last, making
  // five.
  const std::vector<std::string> queries_part(names.begin(), names.begin() + 2);
  EXPECT_EQ(std::set<std::string>(queries_part.begin(), queries_part.end()),
            (std::set<std::string>{"queries/q.json", "queries/.tmpAAAAAA"}));
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names.back(), "failures/f.json");
  EXPECT_EQ(files.back().path, dir / "failures/f.json");
  EXPECT_EQ(files.back().size_bytes, 5u);
  EXPECT_EQ(files.back().modified, (FileTime{1234, 567}));
}

TEST(EvictCache, DefaultBudgetDeletesTheOldestThreeOfTenLargeFiles) {
  const ScratchDir dir;
  // The settings are saved and restored because evict_cache reads the process-wide budget.
  const auto saved = process_settings();
  // With cache_budget_bytes at 0, ten files of 4,000,000 bytes each come down from 40,000,000 to
  // 28,000,000 bytes. So the limit in force admits 28,000,000 bytes but not 32,000,000.
  process_settings_mut().cache_budget_bytes = 0;
  for (int i = 0; i < 10; ++i) {
    const auto ns = i < 4 ? CacheNamespace::Catalogs : CacheNamespace::Queries;
    // f0 to f3 are catalogs and f4 to f9 are answers, each 100 s older than the one before.
    make_file(dir / std::string(namespace_dir(ns)) / ("f" + std::to_string(i) + ".json"), 4'000'000, NOW - 100 * i);
  }
  evict_cache(dir.path());
  // Queries first, oldest first: f9, f8, f7 (28,000,000 bytes remain).
  for (int i = 0; i < 10; ++i) {
    const auto ns = i < 4 ? CacheNamespace::Catalogs : CacheNamespace::Queries;
    EXPECT_EQ(fs::exists(dir / std::string(namespace_dir(ns)) / ("f" + std::to_string(i) + ".json")), i < 7) << i;
  }

  // A budget of 1 MB (VELKARIS_CACHE_MAX_MB=1) leaves only what fits in 1,000,000 bytes.
  process_settings_mut().cache_budget_bytes = 1'000'000;
  // The outage marker is the newest file and alone fills the 1,000,000-byte budget. Answers and
  // catalogs go before markers, so all seven older files are deleted and the marker stays.
  make_file(dir / "outages/src.json", 1'000'000, NOW);
  evict_cache(dir.path());
  const auto left = list_cache_files(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].path, dir / "outages/src.json");
  process_settings_mut() = saved;
}

TEST(EvictCache, FileInReadOnlyDirectoryStaysAndTheNextGoes) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  const ScratchDir dir;
  make_file(dir / "queries/q.json", 20'000'000, 1);
  make_file(dir / "catalogs/c1.json", 10'000'000, 2);
  make_file(dir / "catalogs/c2.json", 10'000'000, 3);
  // Without write permission on the directory its entries cannot be removed, so deleting q.json
  // fails.
  fs::permissions(dir / "queries", fs::perms::owner_read | fs::perms::owner_exec);
  evict_cache(dir.path());
  // 40 MB: the answer cannot go, so the oldest catalog goes in its place and
  // 30 MB (the answer still counted) is within the budget.
  EXPECT_TRUE(fs::exists(dir / "queries/q.json"));
  EXPECT_FALSE(fs::exists(dir / "catalogs/c1.json"));
  EXPECT_TRUE(fs::exists(dir / "catalogs/c2.json"));
}

}  // namespace
}  // namespace vlk
