/*
 * Checks search_cached_catalog, which searches a catalog stored with cache_put, against reading
 * the whole cache entry and running search_catalog on it. It also fixes how stale, missing,
 * malformed, oversized and non-file entries are treated. Each test works in its own ScratchDir and
 * uses a fixed NOW, so ages never depend on the clock.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dataset_json.hpp"
#include "cache/store.hpp"
#include "find/catalog/catalog_search.hpp"
#include "support/scratch_dir.hpp"

namespace vlk {
namespace catalog_search_test {

using testing_support::ScratchDir;
using testing_support::write_file;

// Fixed clock value passed to every cache call; the stale case stores its catalog one TTL before
// it.
constexpr std::uint64_t NOW = 1'700'000'000;

// Many ties on purpose: equal scores and equal title lengths, so the order
// comes down to the position in the catalog.
std::vector<Dataset> catalog(std::size_t count) {
  static const char* const words[] = {"sea", "surface", "temperature", "ocean", "land", "rain", "Sea-level", "seas"};
  std::vector<Dataset> records;
  for (std::size_t i = 0; i < count; ++i) {
    Dataset d;
    d.title = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " " + std::to_string(i % 100);
    d.url = "https://example.org/" + std::to_string(i);
    if (i % 3 == 0) d.description = std::string("about ") + words[(i / 3) % 8] + " temperature " + std::string(200, 'x');
    records.push_back(std::move(d));
  }
  return records;
}

TEST(CatalogSearch, SameHitsAsReadingWholeThenSearching) {
  const ScratchDir dir;
  const auto records = catalog(20'000);  // several parts' worth
  cache_put(dir.path(), CacheNamespace::Catalogs, "big", NOW, records);
  // Covers multi-token, upper-case, stopword-only, hyphenated, no-hit and empty queries, each with
  // cuts of 1, 10 and 100 hits.
  for (const char* query : {"sea temperature", "SEA", "ocean land", "the data", "nothing-matches-this", "", "sea-level"}) {
    for (const std::uint64_t per_source : {1u, 10u, 100u}) {
      SCOPED_TRACE(std::string(query) + " / " + std::to_string(per_source));
      const auto whole = cache_read_datasets(dir.path(), CacheNamespace::Catalogs, "big", CATALOG_TTL_S, NOW);
      ASSERT_TRUE(whole.has_value());
      const auto hits = search_cached_catalog(dir.path(), "big", CATALOG_TTL_S, query, per_source, NOW);
      ASSERT_TRUE(hits.has_value());
      // Both paths must give the same hits in the same order, so any difference in tie-breaking
      // between them fails here.
      EXPECT_EQ(hits->hits, search_catalog(whole->datasets, query, per_source));
      EXPECT_FALSE(hits->stale);
    }
  }
}

TEST(CatalogSearch, StaleMissingAndBrokenCatalogs) {
  const ScratchDir dir;
  // Stored exactly CATALOG_TTL_S seconds before NOW, so an age equal to the TTL already counts as
  // stale, yet hits are still returned.
  cache_put(dir.path(), CacheNamespace::Catalogs, "old", NOW - CATALOG_TTL_S, catalog(5));
  const auto old = search_cached_catalog(dir.path(), "old", CATALOG_TTL_S, "sea", 10, NOW);
  ASSERT_TRUE(old.has_value());
  EXPECT_TRUE(old->stale);
  EXPECT_FALSE(old->hits.empty());

  EXPECT_FALSE(search_cached_catalog(dir.path(), "absent", CATALOG_TTL_S, "sea", 10, NOW).has_value());
  // A name that climbs out of the catalogs folder yields nothing, just like an absent one.
  EXPECT_FALSE(search_cached_catalog(dir.path(), "../escape", CATALOG_TTL_S, "sea", 10, NOW).has_value());

  // Whatever makes a catalog unusable deletes it, the bytes that are not
  // UTF-8 too: the mapped text is checked only by its JSON reader.
  const std::string sea = R"({"title":"sea","url":"u"})";
  // In turn: a record with no url, non-UTF-8 bytes between records, inside a title and inside the
  // version text, and an empty file.
  const std::string broken_texts[] = {
      R"({"stored":1,"version":"0.9.0","value":[{"title":"no url"}]})",
      R"({"stored":1,"version":"0.9.0","value":[)" + sea + ",\xFF" + sea + "]}",
      R"({"stored":1,"version":"0.9.0","value":[)" + sea + ",{\"title\":\"sea \xC3\",\"url\":\"u\"}]}",
      "{\"stored\":1,\"version\":\"0.9.0\xE2\x82\",\"value\":[" + sea + "," + sea + "]}",
      "",
  };
  // The catalog named "broken" lives at catalogs/broken.json under the cache folder, which is why
  // the test writes that path directly.
  const auto broken = dir / "catalogs/broken.json";
  for (const auto& text : broken_texts) {
    SCOPED_TRACE(text);
    write_file(broken, text);
    EXPECT_FALSE(search_cached_catalog(dir.path(), "broken", CATALOG_TTL_S, "sea", 10, NOW).has_value());
    EXPECT_FALSE(std::filesystem::exists(broken));
  }

  // Larger than any catalog the program writes: deleted unread (sparse, so cheap).
  write_file(broken, "{");
  // One byte over cache_file_cap_bytes for the Catalogs namespace is enough for the file to be
  // rejected.
  std::filesystem::resize_file(broken, cache_file_cap_bytes(CacheNamespace::Catalogs) + 1);
  EXPECT_FALSE(search_cached_catalog(dir.path(), "broken", CATALOG_TTL_S, "sea", 10, NOW).has_value());
  EXPECT_FALSE(std::filesystem::exists(broken));

  // Not a file: nothing read, nothing deleted.
  std::filesystem::create_directories(dir / "catalogs/folder.json");
  EXPECT_FALSE(search_cached_catalog(dir.path(), "folder", CATALOG_TTL_S, "sea", 10, NOW).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "catalogs/folder.json"));
}

}  // namespace catalog_search_test
}  // namespace vlk
