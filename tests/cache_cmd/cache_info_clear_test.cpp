/*
 * Tests the cache commands and their size formatting. human_size is checked against a table.
 * run_cache_info is checked as text and as a JSON document. run_cache_clear is checked in dry run,
 * in full removal, and when a namespace cannot be removed. fill builds a cache of five 10- to
 * 50-byte files, one per namespace and 150 bytes in all, plus a stray file and an empty
 * subdirectory. The counts of 5 files and 150 B show that only files inside namespace directories
 * are counted. BudgetScope overrides the process-wide budget for one test.
 */
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <linux/fs.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cache/store.hpp"
#include "cache_cmd/cache_clear.hpp"
#include "cache_cmd/cache_info.hpp"
#include "lib/human_size.hpp"
#include "support/output_capture.hpp"
#include "support/scratch_dir.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using output_testing::OutputCapture;
using output_testing::OutputSettingsScope;
using testing_support::ScratchDir;
using testing_support::write_file;

// Units step by 1000 and show one decimal. 1260000 is 1.26 MB, rounded to "1.3 MB". 999999 stays
// in KB as "1000.0 KB". TB is the largest unit, so 2^64 - 1 shows 18446744.1 TB.
TEST(HumanSize, Table) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},           {999, "999 B"},           {1000, "1.0 KB"},
      {999'999, "1000.0 KB"}, {1'260'000, "1.3 MB"},  {30'000'000, "30.0 MB"},
      {100'000'000, "100.0 MB"}, {1'000'000'000, "1.0 GB"}, {5'000'000'000'000'000, "5000.0 TB"},
      {18'446'744'073'709'551'615ull, "18446744.1 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(human_size(c.bytes), c.text) << c.bytes;
}

// A cache with one file in every namespace: 10 + 20 + 30 + 40 + 50 bytes,
// plus a stray file beside the namespaces and a directory inside one.
void fill(const fs::path& cache) {
  write_file(cache / "queries/q.json", std::string(10, 'q'));
  write_file(cache / "catalogs/c.json", std::string(20, 'c'));
  write_file(cache / "outages/o.json", std::string(30, 'o'));
  write_file(cache / "warming/w.json", std::string(40, 'w'));
  // A leftover temporary counts as a file like any other entry.
  write_file(cache / "failures/.tmpAbC123", std::string(50, 'f'));  // an interrupted write
  write_file(cache / "stray.txt", "not ours");
  fs::create_directories(cache / "queries/subdir");
}

// The destructor restores the saved budget, so later tests see the original value even if an
// assertion ends this test early.
struct BudgetScope {
  explicit BudgetScope(std::uint64_t bytes) : saved(process_settings_mut().cache_budget_bytes) {
    process_settings_mut().cache_budget_bytes = bytes;
  }
  ~BudgetScope() { process_settings_mut().cache_budget_bytes = saved; }
  std::uint64_t saved;
};

TEST(CacheInfo, TextAndDocument) {
  const ScratchDir dir;
  const fs::path cache = dir / "cache";
  {
    OutputCapture out(StdStream::Stdout);
    ASSERT_TRUE(run_cache_info(cache, false, ColorChoice::Never).has_value());
    // With no override the default budget is shown without the "set by" suffix.
    EXPECT_EQ(out.text(), cache.string() + "\n0 files, 0 B of 30.0 MB budget (2000 files max)\n");
  }
  // Reporting on a missing cache does not create it.
  EXPECT_FALSE(fs::exists(cache));

  fill(cache);
  const BudgetScope budget(100'000'000);
  {
    OutputCapture out(StdStream::Stdout);
    ASSERT_TRUE(run_cache_info(cache, false, ColorChoice::Never).has_value());
    EXPECT_EQ(out.text(),
              cache.string() + "\n5 files, 150 B of 100.0 MB budget, set by VELKARIS_CACHE_MAX_MB (2000 files max)\n");
  }
  {
    OutputCapture out(StdStream::Stdout);
    ASSERT_TRUE(run_cache_info(cache, true, ColorChoice::Never).has_value());
    // Comparing parsed documents makes key order and spacing irrelevant.
    EXPECT_EQ(nlohmann::json::parse(out.text()),
              (nlohmann::json{{"budget_bytes", 100'000'000},
                              {"budget_files", 2000},
                              {"bytes", 150},
                              {"files", 5},
                              {"path", cache.string()},
                              {"schema", "velkaris-cache-info/1"}}));
  }
}

TEST(CacheInfo, PathThatIsNotUtf8) {
  const ScratchDir dir;
  // The 0xE9 byte makes the path invalid UTF-8.
  const fs::path cache = dir / "caf\xE9";
  OutputCapture out(StdStream::Stdout);
  ASSERT_TRUE(run_cache_info(cache, true, ColorChoice::Never).has_value());
  const auto document = nlohmann::json::parse(out.text());
  // The invalid byte becomes the UTF-8 replacement character in the JSON path.
  EXPECT_EQ(document["path"], (dir / "caf\xEF\xBF\xBD").string());
}

TEST(CacheClear, DryRunCountsAndDeletesNothing) {
  const ScratchDir dir;
  const fs::path cache = dir / "cache";
  fill(cache);
  // In plain status mode the dry-run report goes to stderr and stdout stays empty.
  const OutputSettingsScope settings(StatusMode::Plain, false);
  OutputCapture err(StdStream::Stderr);
  OutputCapture out(StdStream::Stdout);
  ASSERT_TRUE(run_cache_clear(cache, true, false, ColorChoice::Never).has_value());
  EXPECT_EQ(err.text(), "  + would clear " + cache.string() + " (5 files, 150 B)\n");
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(fs::exists(cache / "failures/.tmpAbC123"));
}

TEST(CacheClear, RemovesTheNamespacesAndKeepsWhatIsNotOurs) {
  const ScratchDir dir;
  const fs::path cache = dir / "cache";
  fill(cache);
  // In JSON status mode only the document is printed, on stdout.
  const OutputSettingsScope settings(StatusMode::Json);
  OutputCapture err(StdStream::Stderr);
  OutputCapture out(StdStream::Stdout);
  ASSERT_TRUE(run_cache_clear(cache, false, true, ColorChoice::Never).has_value());
  EXPECT_EQ(err.text(), "");  // the document alone
  EXPECT_EQ(nlohmann::json::parse(out.text()), (nlohmann::json{{"bytes", 150},
                                                              {"dry_run", false},
                                                              {"files", 5},
                                                              {"path", cache.string()},
                                                              {"schema", "velkaris-cache-clear/1"}}));
  for (const char* ns : {"queries", "catalogs", "outages", "warming", "failures"}) EXPECT_FALSE(fs::exists(cache / ns));
  // The stray file survives, so the cache directory itself stays.
  EXPECT_TRUE(fs::exists(cache / "stray.txt"));

  // Without the stray file the directory itself goes too; a missing cache is no error.
  fs::remove(cache / "stray.txt");
  write_file(cache / "queries/q.json", "x");
  ASSERT_TRUE(run_cache_clear(cache, false, true, ColorChoice::Never).has_value());
  EXPECT_FALSE(fs::exists(cache));
  // Clearing a cache that no longer exists still succeeds.
  ASSERT_TRUE(run_cache_clear(cache, false, true, ColorChoice::Never).has_value());
}

// Makes a file undeletable even for root (where the file system allows it).
bool set_immutable(const fs::path& path, bool on) {
#ifndef __linux__
  (void)path;
  (void)on;
  return false;
#else
  // Returns false when the file cannot be opened or the file system refuses the flag ioctls, so
  // callers can skip.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Only the immutable bit changes; other inode flags are written back as read.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
#endif
}

TEST(CacheClear, StopsAtTheFirstNamespaceItCannotRemove) {
  const ScratchDir dir;
  const fs::path cache = dir / "cache";
  fill(cache);
  const fs::path pinned = cache / "catalogs/c.json";
  const bool root = ::geteuid() == 0;
  if (root) {
    if (!set_immutable(pinned, true)) GTEST_SKIP() << "no way to make a file undeletable for root here";
  } else {
    // Without write permission on catalogs, the entries in it cannot be unlinked.
    ASSERT_EQ(::chmod((cache / "catalogs").c_str(), 0500), 0);
  }
  const auto cleared = run_cache_clear(cache, false, false, ColorChoice::Never);
  // Permissions are restored before the assertions, so the scratch directory can be cleaned up
  // even when one fails.
  if (root)
    set_immutable(pinned, false);
  else
    ::chmod((cache / "catalogs").c_str(), 0700);
  ASSERT_FALSE(cleared.has_value());
  EXPECT_EQ(cleared.error().message(), "cannot remove " + cache.string() + "\n  Try:   check that you can write to it");
  ASSERT_EQ(cleared.error().links().size(), 2u);
  // Namespaces are removed in order queries, catalogs, outages, warming, failures. Queries is
  // already gone and the later namespaces remain, so the clear stops at catalogs.
  EXPECT_FALSE(fs::exists(cache / "queries"));
  for (const char* ns : {"outages", "warming", "failures"}) EXPECT_TRUE(fs::exists(cache / ns)) << ns;
}

}  // namespace
}  // namespace vlk
