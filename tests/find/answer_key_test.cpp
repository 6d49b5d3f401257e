/*
 * Checks answer_cache_key, which names a cached answer by the source id, a dash and 16 hex digits
 * of a 64-bit FNV-1a hash that changes with the id, the normalised query and the result count.
 */
#include "find/answer_key.hpp"

#include <gtest/gtest.h>

namespace vlk {
namespace {

// The hash is pinned to fixed values, since every key below depends on it.
TEST(Fnv1a, KnownVectors) {
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ULL);
}

TEST(AnswerKey, IsIdDashAndHashOfIdQueryAndCount) {
  EXPECT_EQ(answer_cache_key("datacite", "climate data", 10), "datacite-b004afb8c9143032");
  EXPECT_EQ(answer_cache_key("datacite", "climate data", 20), "datacite-b001a9b8c911f029");
}

// The hash keeps its leading zeros, so the key length never varies.
TEST(AnswerKey, HashIsZeroPaddedToSixteenDigits) {
  EXPECT_EQ(answer_cache_key("t", "q210", 10), "t-007cf648e42cad4a");
}

TEST(AnswerKey, CaseAndSpacingShareAnEntry) {
  const std::string key = answer_cache_key("datacite", "climate data", 10);
  // Tabs, runs of blanks, leading and trailing blanks and Unicode spaces all collapse to one
  // space. Removing the space entirely gives a different key.
  for (const char* query : {"Climate  DATA", "  climate\tdata ", "CLIMATE\u3000data", "climate\u00A0\u2003data"})
    EXPECT_EQ(answer_cache_key("datacite", query, 10), key) << query;
  EXPECT_NE(answer_cache_key("datacite", "climatedata", 10), key);
  EXPECT_NE(answer_cache_key("zenodo", "climate data", 10), key);
}

TEST(AnswerKey, NormalisedQueryUsesFullLowerCase) {
  EXPECT_EQ(normalize_query_for_key(" \u00C9T\u00C9   Ice "), "\u00E9t\u00E9 ice");
  EXPECT_EQ(answer_cache_key("zenodo", "\u00C9T\u00C9 ICE", 5), "zenodo-4fb522b3021d62ee");
  // One capital becomes two characters under the full mapping.
  EXPECT_EQ(normalize_query_for_key("\u0130stanbul"), "i\u0307stanbul");
  // Input made only of blanks normalises to an empty query.
  EXPECT_EQ(normalize_query_for_key(" \t\n"), "");
}

TEST(AnswerKey, NoQueryTextReachesTheKey) {
  // The key has a fixed length and no slash, so characters from the query never reach it.
  const std::string key = answer_cache_key("zenodo", "../../etc/passwd", 10);
  EXPECT_EQ(key.rfind("zenodo-", 0), 0u);
  EXPECT_EQ(key.size(), std::string("zenodo-").size() + 16);
  EXPECT_EQ(key.find('/'), std::string::npos);
}

}  // namespace
}  // namespace vlk
