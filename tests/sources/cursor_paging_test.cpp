/*
 * Drives collect_cursor_pages with a scripted source to pin down when cursor paging stops and what
 * it returns. The source is called with the cursor to send, none for the first page, and answers
 * with one record plus the next cursor. The collector keeps going until the next cursor is absent,
 * empty, equal to the one just sent, or the page cap is reached, keeping the records of every page
 * read. A set stop flag or a failing page yields only the error.
 */
#include "sources/cursor_paging.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/adapter_harness.hpp"

namespace vlk {
namespace {

using testing_support::titles_of;

// A scripted source: page i hands out nexts[i] (the last one repeats) and
// holds one record titled by its page number; every cursor sent is kept.
struct ScriptedPages {
  std::vector<std::optional<std::string>> nexts;
  std::vector<std::string> sent;
  std::optional<std::size_t> failing_page;

  CursorPageOrError operator()(const std::optional<std::string>& cursor) {
    // The number of cursors already sent is the zero-based page index, and the cursor is recorded
    // before the failure check, so a failing page still counts as sent.
    const std::size_t page = sent.size();
    sent.push_back(cursor.value_or("<none>"));
    if (failing_page == page) return std::unexpected(FetchError::status(502));
    CursorPage answer;
    answer.records.push_back(Dataset::new_(std::to_string(page), "https://example.org/"));
    // Past the end of nexts the last entry repeats, so a short script can describe a source that
    // never ends.
    answer.next = nexts[std::min(page, nexts.size() - 1)];
    return answer;
  }
};

TEST(CursorPaging, EndsWhereTheSourceEndsRepeatsOrEmptiesItsCursorOrAtTheCap) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> nexts;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"the end announced", {"a", std::nullopt}, {"<none>", "a"}},
      {"an empty cursor", {"a", ""}, {"<none>", "a"}},
      {"a cursor equal to the one just sent", {"a", "a"}, {"<none>", "a"}},
      {"a cursor seen before, but not just sent, moves on", {"a", "b", "a", std::nullopt},
       {"<none>", "a", "b", "a"}},
      {"a new cursor every time stops at the cap", {"a", "b", "c", "d", "e", "f"}, {"<none>", "a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> stop{false};
    ScriptedPages source{.nexts = c.nexts, .sent = {}, .failing_page = std::nullopt};
    const auto records = collect_cursor_pages(stop, 4, source);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(source.sent, c.sent);
    EXPECT_EQ(records->size(), c.sent.size());  // every page read keeps its records
  }
}

TEST(CursorPaging, TheStopFlagOrAFailureDropsEverything) {
  std::atomic<bool> stopped{true};
  ScriptedPages never{.nexts = {"a"}, .sent = {}, .failing_page = std::nullopt};
  EXPECT_EQ(collect_cursor_pages(stopped, 4, never).error(), FetchError::stopped());
  EXPECT_TRUE(never.sent.empty());  // read before the first request too

  std::atomic<bool> stop{false};
  ScriptedPages failing{.nexts = {"a", "b", "c"}, .sent = {}, .failing_page = 2};
  EXPECT_EQ(collect_cursor_pages(stop, 4, failing).error(), FetchError::status(502));
  // Pages 0 and 1 succeed and page 2 fails, so three cursors were sent yet none of the earlier
  // records come back.
  EXPECT_EQ(failing.sent.size(), 3u);

  ScriptedPages one{.nexts = {std::nullopt}, .sent = {}, .failing_page = std::nullopt};
  EXPECT_EQ(titles_of(*collect_cursor_pages(stop, 4, one)), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace vlk
