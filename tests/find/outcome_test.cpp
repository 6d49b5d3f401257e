/*
 * Checks the text shown for each SourceStatus kind and which kinds count as answered. The stale
 * cache and failed labels reuse FetchError::fmt, so they follow that text. The wait in not_waited
 * prints in whole seconds, with 20900 ms shown as 20 s.
 */
#include "find/outcome.hpp"

#include <gtest/gtest.h>

namespace vlk {
namespace {

TEST(StatusLabel, Table) {
  using namespace std::chrono_literals;
  const std::vector<std::pair<SourceStatus, std::string>> cases = {
      {SourceStatus::ok(), "ok"},
      {SourceStatus::cached(), "cached"},
      {SourceStatus::stale_cache(FetchError::offline()), "stale cache (" + FetchError::offline().fmt() + ")"},
      {SourceStatus::expired_catalog(), "expired catalog"},
      {SourceStatus::failed(FetchError::status(503)), FetchError::status(503).fmt()},
      {SourceStatus::missing_key(KeySlot::Roboflow), "needs $ROBOFLOW_API_KEY"},
      {SourceStatus::missing_key(KeySlot::Fred), "needs $FRED_API_KEY"},
      {SourceStatus::resting(599), "skipped, outage 599 s ago"},
      {SourceStatus::not_waited(20900ms), "not waited for after 20 s"},
      {SourceStatus::downloading(), "downloading its catalog"},
  };
  for (const auto& [status, label] : cases) EXPECT_EQ(status_label(status), label);
}

// Only the kinds that still produced results count as answered (ok, cached, stale cache, expired
// catalog); failures, missing keys, resting, not waited and downloading do not.
TEST(SourceStatus, AnsweredKinds) {
  EXPECT_TRUE(SourceStatus::ok().answered());
  EXPECT_TRUE(SourceStatus::cached().answered());
  EXPECT_TRUE(SourceStatus::stale_cache(FetchError::timeout()).answered());
  EXPECT_TRUE(SourceStatus::expired_catalog().answered());
  EXPECT_FALSE(SourceStatus::failed(FetchError::timeout()).answered());
  EXPECT_FALSE(SourceStatus::missing_key(KeySlot::Fred).answered());
  EXPECT_FALSE(SourceStatus::resting(1).answered());
  EXPECT_FALSE(SourceStatus::not_waited(std::chrono::seconds(1)).answered());
  EXPECT_FALSE(SourceStatus::downloading().answered());
}

}  // namespace
}  // namespace vlk
