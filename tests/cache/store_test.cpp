/*
 * Tests the cache store's JSON envelope and the functions built on it. Entries are written as
 * stored time, version and value, and read back by one reader per value type. The tests also cover
 * key-to-path mapping, freshness and delete-or-keep decisions on read, claiming warming markers,
 * and write_atomic. Each test writes files straight into a ScratchDir with write_file, then calls
 * the store's functions with the fixed clock NOW, so every age is NOW minus a stored time. Some
 * tests fork children to race a claim or to kill a writer mid-write. The last test runs eviction
 * to sweep leftover temporaries.
 */
#include "support/dataset_json.hpp"
#include "cache/store.hpp"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "cache/eviction.hpp"
#include "cache/temp_file.hpp"
#include "support/scratch_dir.hpp"

namespace vlk {
namespace store_test {

namespace fs = std::filesystem;
using testing_support::mode_bits;
using testing_support::read_file;
using testing_support::ScratchDir;
using testing_support::write_file;

// Fixed clock handed to every read as "now", so ages are exact: stored NOW - 599 means an age of
// 599 s.
constexpr std::uint64_t NOW = 1'700'000'000;

Dataset record(std::string title, std::string url) {
  Dataset d;
  d.title = std::move(title);
  d.url = std::move(url);
  return d;
}

// The error_code overload turns a missing directory into an empty list instead of an exception.
std::vector<fs::path> temp_files_in(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (is_temp_file_name(entry.path().filename().string())) found.push_back(entry.path());
  return found;
}

// ---------------------------------------------------------------- envelope text

TEST(EnvelopeText, MarkerIsFortyTwoBytesPlusTheDigitsOfStored) {
  // The fixed text is 10 bytes for {"stored": plus 32 for ,"version":"0.9.0","value":null}, so the
  // maximum 64-bit value with 20 digits gives 62 bytes.
  const struct {
    std::uint64_t stored;
    const char* digits;
  } cases[] = {{0, "0"}, {7, "7"}, {NOW, "1700000000"}, {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"}};
  for (const auto& c : cases) {
    const std::string text = marker_entry_json(c.stored);
    EXPECT_EQ(text, std::string("{\"stored\":") + c.digits + ",\"version\":\"0.9.0\",\"value\":null}");
    EXPECT_EQ(text.size(), 42 + std::string(c.digits).size());
  }
}

TEST(EnvelopeText, DatasetListAndFailureTextAreCompactInMemberOrder) {
  // An empty list is written as [] rather than null, and value is always the last member.
  EXPECT_EQ(datasets_entry_json(5, {}), R"({"stored":5,"version":"0.9.0","value":[]})");

  Dataset full = record("Air \"quality\"", "https://a.example/1");
  // A zero size still appears in the output, while records from record() leave it out, so whether
  // the field is set, not its value, decides if it is written.
  full.size_bytes = 0;
  full.aliases = {"https://b.example/1"};
  EXPECT_EQ(datasets_entry_json(5, {record("T", "http://t"), full}),
            R"({"stored":5,"version":"0.9.0","value":[{"title":"T","url":"http://t"},)"
            R"({"title":"Air \"quality\"","url":"https://a.example/1","size_bytes":0,"aliases":["https://b.example/1"]}]})");

  // Quote and newline are escaped, while the non-ASCII character is passed through as its raw
  // UTF-8 bytes.
  EXPECT_EQ(failure_entry_json(9, "HTTP 503\nline \"two\" é"),
            "{\"stored\":9,\"version\":\"0.9.0\",\"value\":\"HTTP 503\\nline \\\"two\\\" é\"}");

  // serialize_stored_entry appends only the opening brace and the stored member, with no closing
  // brace, so an empty start string yields exactly that prefix.
  std::string start;
  serialize_stored_entry(42, start);
  EXPECT_EQ(start, "{\"stored\":42");
}

// ---------------------------------------------------------------- envelope readers

TEST(EnvelopeReader, AcceptsEveryFormTheRulesAllow) {
  // These cases show the reader allows surrounding white space, any member order, a missing
  // version (read as empty), unknown members of any depth, and case-sensitive names ("Stored" is
  // just unknown). It also accepts the three-element array form and the full 64-bit range.
  const struct {
    const char* text;
    std::uint64_t stored;
    const char* version;
  } cases[] = {
      {R"({"stored":1,"version":"0.9.0","value":null})", 1, "0.9.0"},
      {R"({"stored":0,"version":"0.9.0","value":null})", 0, "0.9.0"},
      {" \t\r\n{ \"value\" : null ,\n\"version\":\"x\", \"stored\" :2 }\n ", 2, "x"},
      {R"({"stored":3,"value":null})", 3, ""},  // no version reads as empty
      {R"({"junk":{"deep":[1,2,{"a":null}]},"stored":4,"Stored":"skipped","value":null})", 4, ""},
      {R"([5,"0.9.0",null])", 5, "0.9.0"},
      {R"({"stored":18446744073709551615,"version":"v","value":null})", 18446744073709551615ULL, "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto entry = parse_marker_entry(c.text);
    ASSERT_TRUE(entry.has_value()) << entry.error();
    EXPECT_EQ(entry->stored, c.stored);
    EXPECT_EQ(entry->version, c.version);
  }
}

TEST(EnvelopeReader, RejectsArbitraryBadBytesWithoutCrashing) {
  const std::string deep_array = std::string(200, '[') + std::string(200, ']');
  const std::string deep_member = R"({"stored":1,"value":null,"x":)" + deep_array + "}";
  // Each text here must fail all three readers, whatever value type each one expects.
  const std::string cases[] = {
      "",
      "   ",
      "null",
      "\"text\"",
      "42",
      R"({"stored":1,"version":"0.9.0","value":null)",           // truncated
      R"({"stored":1,"version":"0.9.0","value":null}x)",          // trailing garbage
      R"({"stored":1,"version":"0.9.0","value":null}{})",         // second value
      R"({"stored":1,"stored":1,"value":null})",                  // duplicate member
      R"({"stored":1,"value":null,"value":null})",                // duplicate member
      R"({"stored":1,"value":null,"junk":1,"junk":2})",           // duplicate, even unknown
      R"({"stored":-1,"value":null})",                            // negative
      R"({"stored":1.5,"value":null})",                           // not whole
      R"({"stored":1e3,"value":null})",                           // float form
      R"({"stored":"1","value":null})",                           // string
      R"({"stored":18446744073709551616,"value":null})",          // beyond 64 bits
      R"({"stored":99999999999999999999999999999,"value":null})", // huge
      R"({"stored":1,"version":9,"value":null})",                 // version not a string
      R"({"stored":1,"version":null,"value":null})",
      R"({"version":"0.9.0","value":null})",                      // no stored
      R"({"stored":1,"version":"0.9.0"})",                        // no value
      R"([1,"0.9.0"])",
      R"([1,"0.9.0",null,null])",
      "{\"stored\":1,\"version\":\"\xFF\xFE\",\"value\":null}",   // invalid UTF-8
      "{\"stored\":1,\"version\":\"\xC0\xAF\",\"value\":null}",   // overlong
      "\xEF\xBB\xBF{\"stored\":1,\"value\":null}",              // byte-order mark
      deep_member,
      deep_array,
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_FALSE(parse_marker_entry(text).has_value());
    EXPECT_FALSE(parse_datasets_entry(text).has_value());
    EXPECT_FALSE(parse_failure_entry(text).has_value());
  }
}

// Each reader checks the JSON type of value. Datasets need an array of records, each with title
// and url and no repeated record member. Failures need a string. Markers need null.
TEST(EnvelopeReader, ValueMustHaveTheNamespacesType) {
  const std::string with_list = R"({"stored":1,"version":"0.9.0","value":[{"title":"T","url":"http://t"}]})";
  const std::string with_null = R"({"stored":1,"version":"0.9.0","value":null})";
  const std::string with_text = R"({"stored":1,"version":"0.9.0","value":"boom"})";

  ASSERT_TRUE(parse_datasets_entry(with_list).has_value());
  EXPECT_EQ(parse_datasets_entry(with_list)->value, std::vector<Dataset>{record("T", "http://t")});
  EXPECT_FALSE(parse_datasets_entry(with_null).has_value());
  EXPECT_FALSE(parse_datasets_entry(with_text).has_value());
  // One record without a url rejects the whole entry, not just that record.
  EXPECT_FALSE(parse_datasets_entry(R"({"stored":1,"value":[{"title":"no url"}]})").has_value());
  EXPECT_FALSE(parse_datasets_entry(R"({"stored":1,"value":[{"title":"T","url":"u","title":"x"}]})").has_value());
  // A single record object is not accepted where an array is required.
  EXPECT_FALSE(parse_datasets_entry(R"({"stored":1,"value":{"title":"T","url":"u"}})").has_value());

  EXPECT_FALSE(parse_marker_entry(with_list).has_value());
  EXPECT_FALSE(parse_marker_entry(with_text).has_value());

  ASSERT_TRUE(parse_failure_entry(with_text).has_value());
  EXPECT_EQ(parse_failure_entry(with_text)->value, "boom");
  EXPECT_FALSE(parse_failure_entry(with_null).has_value());
  EXPECT_FALSE(parse_failure_entry(R"({"stored":1,"value":5})").has_value());
}

// ---------------------------------------------------------------- keys and paths

TEST(CacheKeys, OnlyKeysThatStayInTheirDirectoryMakeAPath) {
  const ScratchDir dir;
  // A leading dot is allowed; only the patterns in unsafe below are refused.
  EXPECT_EQ(cache_entry_path("/c", CacheNamespace::Catalogs, ".probe"), fs::path("/c/catalogs/.probe.json"));
  EXPECT_EQ(cache_entry_path("/c", CacheNamespace::Queries, "zenodo-0123456789abcdef"),
            fs::path("/c/queries/zenodo-0123456789abcdef.json"));
  EXPECT_EQ(cache_entry_path("/c", CacheNamespace::Failures, "github"), fs::path("/c/failures/github.json"));

  // Refused keys: empty, any slash, absolute, any ".." substring (even inside "a..b"), and an
  // embedded NUL byte.
  const std::string unsafe[] = {"", "a/b", "/abs", "..", "../x", "a..b", std::string("a\0b", 3)};
  for (const auto& key : unsafe) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(cache_entry_path(dir.path(), CacheNamespace::Queries, key).has_value());
    cache_put(dir.path(), CacheNamespace::Queries, key, NOW, {record("T", "http://t")});
    EXPECT_FALSE(cache_read_datasets(dir.path(), CacheNamespace::Queries, key, QUERY_TTL_S, NOW).has_value());
    EXPECT_FALSE(mark_warming(dir.path(), key, NOW));
    EXPECT_FALSE(cache_marker_age(dir.path(), CacheNamespace::Warming, key, NOW).has_value());
    EXPECT_FALSE(cache_read_failure(dir.path(), key).has_value());
    clear_warming(dir.path(), key);
  }
  // Every call in the loop, including put, mark and clear, must leave the scratch directory
  // untouched, so none of them creates even a namespace directory for a refused key.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ---------------------------------------------------------------- answers and catalogs

TEST(CacheReadDatasets, RoundTripAndFreshnessEdges) {
  const ScratchDir dir;
  const std::vector<Dataset> list = {record("A", "http://a"), record("B", "https://b")};
  // Staleness starts when age reaches the TTL: 21599 s is fresh under QUERY_TTL_S and 21600 s is
  // stale. A stored time in the future gives no age and counts as fresh.
  const struct {
    const char* name;
    std::uint64_t stored;
    std::uint64_t ttl_s;
    bool stale;
  } cases[] = {
      {"aged 21599 s is fresh", NOW - 21599, QUERY_TTL_S, false},
      {"aged 21600 s is stale", NOW - 21600, QUERY_TTL_S, true},
      {"stored in the future is fresh", NOW + 500, QUERY_TTL_S, false},
      {"catalog aged 604799 s is fresh", NOW - 604799, CATALOG_TTL_S, false},
      {"catalog aged 604800 s is stale", NOW - 604800, CATALOG_TTL_S, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same key is reused, so each case overwrites the previous entry.
    cache_put(dir.path(), CacheNamespace::Queries, "src-0123456789abcdef", c.stored, list);
    const auto read = cache_read_datasets(dir.path(), CacheNamespace::Queries, "src-0123456789abcdef", c.ttl_s, NOW);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->datasets, list);
    // A stale entry is still returned with its data; only the flag changes.
    EXPECT_EQ(read->stale, c.stale);
  }

  cache_put(dir.path(), CacheNamespace::Catalogs, "empty", NOW, {});
  const auto empty = cache_read_datasets(dir.path(), CacheNamespace::Catalogs, "empty", CATALOG_TTL_S, NOW);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->datasets.empty());
  EXPECT_FALSE(empty->stale);
  // The file holds exactly the envelope text, with nothing added after it.
  EXPECT_EQ(read_file(dir / "catalogs/empty.json"), datasets_entry_json(NOW, {}));
}

// The stored time equals NOW, so stale can only come from the version. Anything but exactly
// "0.9.0" counts, even a trailing space or no version at all, and such files are kept.
TEST(CacheReadDatasets, OtherOrMissingVersionIsStaleAndKept) {
  const ScratchDir dir;
  const fs::path path = dir / "queries/k.json";
  for (const char* text : {R"({"stored":1700000000,"version":"0.8.0","value":[]})",
                           R"({"stored":1700000000,"value":[]})",
                           R"({"stored":1700000000,"version":"0.9.0 ","value":[]})"}) {
    SCOPED_TRACE(text);
    write_file(path, text);
    const auto read = cache_read_datasets(dir.path(), CacheNamespace::Queries, "k", QUERY_TTL_S, NOW);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->stale);
    EXPECT_TRUE(fs::exists(path));
  }
}

// Unknown members may repeat, even with repeated names nested inside them. The 0.8.0 version makes
// the entry stale but still readable.
TEST(CacheReadDatasets, RepeatedUnknownMembersOfARecordAreSkipped) {
  const ScratchDir dir;
  const fs::path path = dir / "queries/k.json";
  write_file(path, R"({"stored":1700000000,"version":"0.8.0","value":[)"
                   R"({"title":"T","x":1,"url":"https://t","x":{"a":[1],"a":{"b":1,"b":2}}}]})");
  const auto read = cache_read_datasets(dir.path(), CacheNamespace::Queries, "k", QUERY_TTL_S, NOW);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->datasets, std::vector<Dataset>{record("T", "https://t")});
  EXPECT_TRUE(fs::exists(path));

  // A repeated known record member (title) makes the entry unusable, and the read deletes the
  // file.
  write_file(path, R"({"stored":1700000000,"version":"0.8.0","value":[{"title":"T","url":"https://t","title":"U"}]})");
  EXPECT_FALSE(cache_read_datasets(dir.path(), CacheNamespace::Queries, "k", QUERY_TTL_S, NOW).has_value());
  EXPECT_FALSE(fs::exists(path));
}

TEST(CacheReadDatasets, UnusableFileIsDeletedUnreadableOneKept) {
  const ScratchDir dir;
  const fs::path path = dir / "queries/k.json";
  // Each of these opens and reads but does not parse as a dataset entry, so the read deletes the
  // file.
  const std::string deleted[] = {
      "{\"stored\":1,\"version\":\"0.9.0\",\"value\":[]}\xFF",  // not UTF-8
      "\xEF\xBB",                                                 // truncated character
      R"({"stored":1,"version":"0.9.0","value":[)",               // truncated JSON
      R"({"stored":1,"version":"0.9.0","value":null})",           // null value
      R"({"stored":1,"version":"0.9.0","value":[]} trailing)",    // trailing text
      R"({"stored":1,"version":"0.9.0","value":[{"title":"T"}]})",
      "",
  };
  for (const auto& text : deleted) {
    SCOPED_TRACE(text);
    write_file(path, text);
    EXPECT_FALSE(cache_read_datasets(dir.path(), CacheNamespace::Queries, "k", QUERY_TTL_S, NOW).has_value());
    EXPECT_FALSE(fs::exists(path));
  }

  // Missing, a directory, a pipe: nothing, and the path left alone.
  EXPECT_FALSE(cache_read_datasets(dir.path(), CacheNamespace::Queries, "absent", QUERY_TTL_S, NOW).has_value());
  // A directory at the entry's path is neither read nor removed.
  fs::create_directories(dir / "queries/dir.json");
  EXPECT_FALSE(cache_read_datasets(dir.path(), CacheNamespace::Queries, "dir", QUERY_TTL_S, NOW).has_value());
  EXPECT_TRUE(fs::is_directory(dir / "queries/dir.json"));
  // Opening a FIFO for reading blocks until a writer appears, so this test would hang if the
  // reader opened the path like a plain file.
  ASSERT_EQ(::mkfifo((dir / "queries/pipe.json").c_str(), 0600), 0);
  EXPECT_FALSE(cache_read_datasets(dir.path(), CacheNamespace::Queries, "pipe", QUERY_TTL_S, NOW).has_value());
  EXPECT_TRUE(fs::exists(dir / "queries/pipe.json"));
}

// ---------------------------------------------------------------- markers

TEST(CacheMarkerAge, FreshUpTo599SecondsNeverDeletes) {
  const ScratchDir dir;
  const fs::path path = dir / "outages/src.json";
  const struct {
    std::uint64_t stored;
    std::optional<std::uint64_t> age;
  } cases[] = {{NOW, 0}, {NOW - 599, 599}, {NOW - 600, std::nullopt}, {NOW + 30, 0}};
  for (const auto& c : cases) {
    write_file(path, marker_entry_json(c.stored));
    EXPECT_EQ(cache_marker_age(dir.path(), CacheNamespace::Outages, "src", NOW), c.age) << c.stored;
  }
  // The version is not compared for markers.
  write_file(path, R"({"stored":1700000000,"version":"1.0","value":null})");
  EXPECT_EQ(cache_marker_age(dir.path(), CacheNamespace::Outages, "src", NOW), 0u);

  // Bad markers, including a non-null value, read as absent, and the file bytes are left exactly
  // as written, unlike answers.
  for (const std::string& text : {std::string("{\"stored\":1700000000,\"value\":null}\xFF"),
                                 std::string(R"({"stored":1700000000,"value":nu)"),
                                 std::string(R"({"stored":1700000000,"value":[]})"),
                                 std::string(R"({"stored":1700000000,"value":null}x)"), std::string()}) {
    SCOPED_TRACE(text);
    write_file(path, text);
    EXPECT_FALSE(cache_marker_age(dir.path(), CacheNamespace::Outages, "src", NOW).has_value());
    EXPECT_EQ(read_file(path), text);
  }
  EXPECT_FALSE(cache_marker_age(dir.path(), CacheNamespace::Outages, "absent", NOW).has_value());
}

// A file far over its namespace's cap is never read into memory: answers,
// catalogs and failure records are deleted like unparsable ones, markers
// are left alone but read as absent. The files are sparse, so the test
// costs no disk.
TEST(CacheFileCaps, OversizedFilesAreUnusableWithoutBeingRead) {
  const ScratchDir dir;
  // A small valid entry is extended with resize_file, giving a parsable start followed by a hole.
  // Rejection therefore comes from the size alone, and the hole uses no disk blocks.
  const auto sparse = [&](CacheNamespace ns, std::string_view key, std::uint64_t size_bytes) {
    const fs::path path = *cache_entry_path(dir.path(), ns, key);
    fs::create_directories(path.parent_path());
    write_file(path, datasets_entry_json(NOW, {record("T", "https://t")}));
    fs::resize_file(path, size_bytes);
    return path;
  };
  const std::uint64_t GIB = std::uint64_t{1} << 30;

  const fs::path answer = sparse(CacheNamespace::Queries, "zenodo-0123456789abcdef", GIB);
  EXPECT_FALSE(cache_read_datasets(dir.path(), CacheNamespace::Queries, "zenodo-0123456789abcdef", QUERY_TTL_S, NOW));
  EXPECT_FALSE(fs::exists(answer));

  const fs::path catalog = sparse(CacheNamespace::Catalogs, "openml", 3 * GIB);
  EXPECT_FALSE(cache_read_datasets(dir.path(), CacheNamespace::Catalogs, "openml", CATALOG_TTL_S, NOW));
  EXPECT_FALSE(fs::exists(catalog));

  const fs::path failure = sparse(CacheNamespace::Failures, "openml", GIB);
  EXPECT_FALSE(cache_read_failure(dir.path(), "openml"));
  EXPECT_FALSE(fs::exists(failure));

  const fs::path outage = *cache_entry_path(dir.path(), CacheNamespace::Outages, "zenodo");
  fs::create_directories(outage.parent_path());
  write_file(outage, std::string(marker_entry_json(NOW)) + std::string(70 * 1024, ' '));
  EXPECT_FALSE(cache_marker_age(dir.path(), CacheNamespace::Outages, "zenodo", NOW));
  EXPECT_TRUE(fs::exists(outage));
}

TEST(CacheFileCaps, EachCapIsFarAboveWhatTheProgramWrites) {
  // Lower bounds: 16 MiB for queries, 256 MiB for catalogs, 64 KiB for markers and failure
  // records.
  EXPECT_GE(cache_file_cap_bytes(CacheNamespace::Queries), 16u << 20);
  EXPECT_GE(cache_file_cap_bytes(CacheNamespace::Catalogs), 4 * (64u << 20));
  for (CacheNamespace ns : {CacheNamespace::Outages, CacheNamespace::Warming, CacheNamespace::Failures})
    EXPECT_GE(cache_file_cap_bytes(ns), 64u * 1024);
  // A marker within the cap still reads, with any white space after it.
  const ScratchDir dir;
  const fs::path outage = *cache_entry_path(dir.path(), CacheNamespace::Outages, "zenodo");
  fs::create_directories(outage.parent_path());
  write_file(outage, std::string(marker_entry_json(NOW)) + std::string(1000, ' '));
  // Reading at NOW + 5 gives an age of exactly 5.
  EXPECT_EQ(cache_marker_age(dir.path(), CacheNamespace::Outages, "zenodo", NOW + 5), 5u);
}

TEST(MarkWarming, ClaimsOnceAndTakesOverOnlyMarkersThatAreNotFresh) {
  const ScratchDir dir;
  const fs::path path = dir / "warming/src.json";
  // The first claim creates the warming directory and the marker file.
  EXPECT_TRUE(mark_warming(dir.path(), "src", NOW));
  EXPECT_EQ(read_file(path), marker_entry_json(NOW));
  EXPECT_EQ(mode_bits(path), 0666u & ~testing_support::current_umask());
  // A fresh marker blocks even the same caller at the same time, so a claim is never re-entered.
  EXPECT_FALSE(mark_warming(dir.path(), "src", NOW));

  const struct {
    const char* name;
    std::string content;
    bool claimed;
  } cases[] = {
      {"aged 599 s belongs to someone else", marker_entry_json(NOW - 599), false},
      {"aged 600 s is taken over", marker_entry_json(NOW - 600), true},
      {"empty is taken over", "", true},
      {"half-written is taken over", R"({"stored":17000)", true},
      {"non-null value is taken over", R"({"stored":1700000000,"value":1})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.content);
    EXPECT_EQ(mark_warming(dir.path(), "src", NOW), c.claimed);
    // A refused claim leaves the existing bytes exactly as they were.
    EXPECT_EQ(read_file(path), c.claimed ? marker_entry_json(NOW) : c.content);
  }
  // Taking over a marker leaves no temporary file in the directory.
  EXPECT_TRUE(temp_files_in(dir / "warming").empty());

  clear_warming(dir.path(), "src");
  EXPECT_FALSE(fs::exists(path));
  // Clearing a missing marker is a no-op, and a later claim succeeds again.
  clear_warming(dir.path(), "src");  // nothing there: nothing happens
  EXPECT_TRUE(mark_warming(dir.path(), "src", NOW));
}

TEST(MarkWarming, ProcessesRacingForOneCatalogGetExactlyOneClaim) {
  const ScratchDir dir;
  constexpr int PROCESSES = 8;
  // Every round starts from a different state: none, stale, empty.
  const std::optional<std::string> starts[] = {std::nullopt, marker_entry_json(NOW - 5000), std::string()};
  for (int round = 0; round < 30; ++round) {
    const auto& start = starts[round % 3];
    // fs::remove returns false without throwing when the path is already gone.
    fs::remove(dir / "warming/race.json");
    if (start) write_file(dir / "warming/race.json", *start);

    // Used as a start barrier: each child blocks in read until every write end is closed, then
    // gets EOF. Each child closes its own copy first, since that copy alone would keep read from
    // ever returning.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < PROCESSES; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(go[1]);
        char byte = 0;
        (void)!::read(go[0], &byte, 1);  // all start together when the pipe closes
        ::_exit(mark_warming(dir.path(), "race", NOW) ? 1 : 0);
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    int claims = 0;
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      // Summing exit statuses counts the winners across all children.
      claims += WEXITSTATUS(status);
    }
    EXPECT_EQ(claims, 1) << "round " << round;
    // The winner's marker holds the claim time regardless of the starting state.
    EXPECT_EQ(read_file(dir / "warming/race.json"), marker_entry_json(NOW));
  }
}

// ---------------------------------------------------------------- failure records

TEST(CacheReadFailure, ReadsTheTextAndDeletesOnlyUnusableRecords) {
  const ScratchDir dir;
  const fs::path path = dir / "failures/src.json";
  write_file(path, failure_entry_json(NOW, "timed out"));
  EXPECT_EQ(cache_read_failure(dir.path(), "src"), "timed out");
  // The array form is accepted and the version ("other") is not compared for failure records.
  write_file(path, R"([1,"other","as array"])");
  EXPECT_EQ(cache_read_failure(dir.path(), "src"), "as array");
  EXPECT_TRUE(fs::exists(path));

  // Invalid UTF-8, a null value and truncated text are unusable, so each read deletes the file.
  for (const std::string& text : {std::string("{\"stored\":1,\"value\":\"\xFF\"}"),
                                 std::string(R"({"stored":1,"value":null})"), std::string("{")}) {
    write_file(path, text);
    EXPECT_FALSE(cache_read_failure(dir.path(), "src").has_value());
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_FALSE(cache_read_failure(dir.path(), "absent").has_value());
}

// ---------------------------------------------------------------- write_atomic

TEST(WriteAtomic, ReplacesWholeWithOwnerOnlyModeCreatingDirectories) {
  const ScratchDir dir;
  const fs::path target = dir / "a/b/c/entry.json";
  // Missing parents a/b/c are created on the way.
  ASSERT_TRUE(write_atomic(target, "first").has_value());
  EXPECT_EQ(read_file(target), "first");
  // The file is 0600 less the umask, while created directories get 0777 less the umask.
  EXPECT_EQ(mode_bits(target), 0600u & ~testing_support::current_umask());
  EXPECT_EQ(mode_bits(dir / "a/b"), 0777u & ~testing_support::current_umask());
  // Empty content is allowed and replaces the previous bytes.
  ASSERT_TRUE(write_atomic(target, "").has_value());
  EXPECT_EQ(read_file(target), "");
  EXPECT_TRUE(temp_files_in(target.parent_path()).empty());
}

TEST(WriteAtomic, RelativeTargetLandsInTheWorkingDirectory) {
  const ScratchDir dir;
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  // A bare file name has an empty parent path, which must resolve to the working directory.
  const auto written = write_atomic("plain.json", "x");
  const auto nested = write_atomic("sub/plain.json", "y");
  // The working directory is restored before any ASSERT, so a failed assertion cannot leave the
  // process inside the scratch directory.
  fs::current_path(saved);
  ASSERT_TRUE(written.has_value());
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(read_file(dir / "plain.json"), "x");
  EXPECT_EQ(read_file(dir / "sub/plain.json"), "y");
}

TEST(WriteAtomic, FailuresNameTheStepAndLeaveTheTargetAlone) {
  const ScratchDir dir;
  // Parent is a file: the directory cannot be made.
  write_file(dir / "blocker", "x");
  auto result = write_atomic(dir / "blocker/sub/entry.json", "bytes");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "cannot create directory " + (dir / "blocker/sub").string());
  // The error carries exactly two links, and the second has non-empty text.
  ASSERT_EQ(result.error().links().size(), 2u);
  EXPECT_FALSE(result.error().links()[1].text.empty());

  // Target is a non-empty directory: the rename fails.
  write_file(dir / "busy.json/inside", "keep");
  result = write_atomic(dir / "busy.json", "bytes");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "cannot save " + (dir / "busy.json").string());
  EXPECT_EQ(read_file(dir / "busy.json/inside"), "keep");
  // After the failed rename the temporary file is removed.
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
}

TEST(WriteAtomic, FailedWriteLeavesThePreviousFileAndNoTemporary) {
  const ScratchDir dir;
  const fs::path target = dir / "entry.json";
  write_file(target, "previous");
  // A child with a tiny file-size limit cannot write the bytes out.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Without ignoring SIGXFSZ, a write past RLIMIT_FSIZE would kill the child by default instead
    // of returning an error.
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 100000 bytes is far over the 1024-byte limit, so the write step must fail.
    const auto result = write_atomic(target, std::string(100'000, 'n'));
    const bool as_expected = !result.has_value() && result.error().message() == "cannot write " + target.string();
    ::_exit(as_expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent checks that the failed write left the previous content intact.
  EXPECT_EQ(read_file(target), "previous");
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
}

TEST(WriteAtomic, UnwritableDirectoryCannotOpenATempFile) {
  // Root ignores directory permission bits, so the open would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  const ScratchDir dir;
  fs::create_directories(dir / "locked");
  // The directory keeps read and search but loses write, so no new file can be created in it.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const auto result = write_atomic(dir / "locked/entry.json", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "cannot open a temp file in " + (dir / "locked").string());
}

// A writer killed at any moment leaves the old file or the new one, whole;
// what it leaves behind is a temporary file that eviction sweeps later.
TEST(WriteAtomic, WriterKilledMidWriteLeavesOldOrNewWhole) {
  const ScratchDir dir;
  const fs::path target = dir / "catalogs/big.json";
  const std::string old_content(1'000'000, 'o');
  ASSERT_TRUE(write_atomic(target, old_content).has_value());
  // Alternating 3 MB of 'a' and 2 MB of 'b' makes any mix of versions or any partial file
  // detectable.
  const std::size_t sizes[] = {3'000'000, 2'000'000};
  const char fills[] = {'a', 'b'};

  for (int round = 0; round < 12; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child rewrites forever and never leaves this loop; only the kill ends it.
      for (unsigned i = 0;; ++i) (void)write_atomic(target, std::string(sizes[i % 2], fills[i % 2]));
    }
    ::usleep(static_cast<useconds_t>(2000 + 7919 * round % 40000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    const std::string content = read_file(target);
    const bool is_old = content == old_content;
    const bool is_a = content == std::string(sizes[0], 'a');
    const bool is_b = content == std::string(sizes[1], 'b');
    // Any other content, such as a partial or mixed file, would mean the rename exposed an
    // incomplete write.
    EXPECT_TRUE(is_old || is_a || is_b) << "round " << round << ": " << content.size() << " bytes";
  }

  // Leftover temporaries count as catalogs until they are an hour old, then go.
  auto leftovers = temp_files_in(target.parent_path());
  const auto now_s = static_cast<std::int64_t>(unix_now_s());
  // Run with the real clock, this pass must leave every fresh temporary in place; the lambda
  // deletes a listed path directly.
  evict_listed(list_cache_files(dir.path()), CacheLimits{100'000, std::numeric_limits<std::uint64_t>::max()}, now_s,
               [](const fs::path& p) { return fs::remove(p); });
  EXPECT_EQ(temp_files_in(target.parent_path()).size(), leftovers.size());
  // Make sure there is at least one leftover to sweep.
  write_file(target.parent_path() / ".tmpZZZZZZ", "half");
  leftovers = temp_files_in(target.parent_path());
  // Backdating every leftover one second past STALE_TEMP_FILE_AGE_S makes all of them old enough
  // for the full pass to sweep.
  for (const auto& p : leftovers) testing_support::set_mtime(p, now_s - STALE_TEMP_FILE_AGE_S - 1);
  evict_cache(dir.path());
  EXPECT_TRUE(temp_files_in(target.parent_path()).empty());
  // Sweeping temporaries must not touch the completed entry beside them.
  EXPECT_TRUE(fs::exists(target));
}

}  // namespace store_test
}  // namespace vlk
