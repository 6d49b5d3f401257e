/*
 * Tests the literal-marker helpers that cut HTML pages into string views: splitting at every
 * marker, and taking the text before, after or between markers. Each result is a view into the
 * input, so the page text must outlive the pieces taken from it. Markers are matched exactly, with
 * no case folding, and a missing marker gives nullopt or no pieces rather than an error.
 */
#include "sources/page_cuts.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace vlk {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(CutAt, DropsTheLeadAndGivesEachPieceUpToTheNextMarker) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view marker;
    Pieces pieces;
  };
  // A piece runs from the end of one marker to the next marker or to the end of the text, and the
  // text before the first marker is dropped. In "xaaab", "aa" is first found at offset 1 and the
  // search resumes after it at 3, giving the single piece "ab".
  const Case cases[] = {
      {"lead dropped, last piece to the end", "head<p>one<p>two", "<p>", {"one", "two"}},
      {"adjacent markers give an empty piece", "<p><p>x", "<p>", {"", "x"}},
      {"a marker at the very end gives an empty last piece", "a<p>", "<p>", {""}},
      {"no marker, no pieces", "no paragraphs here", "<p>", {}},
      {"case-sensitive", "a<P>b", "<p>", {}},
      {"an empty marker cuts nothing", "abc", "", {}},
      {"overlapping candidates are found left to right", "xaaab", "aa", {"ab"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut_at(c.text, c.marker), c.pieces);
  }
}

TEST(CutAt, PiecesAreViewsIntoThePage) {
  const std::string_view page = "<li>a<li>b";
  const Pieces pieces = cut_at(page, "<li>");
  ASSERT_EQ(pieces.size(), 2u);
  // "<li>a<li>" is 9 characters, so the piece "b" must start 9 bytes into the page. This proves
  // the piece is a view into the page and not a copy.
  EXPECT_EQ(pieces[1].data(), page.data() + 9);
}

TEST(TakeAndBetween, FindTheFirstOccurrenceOrNothing) {
  // A delimiter at the very start gives an empty view, not nullopt. Only a missing delimiter gives
  // nullopt.
  EXPECT_EQ(take_until("id\" class", "\""), std::optional<std::string_view>("id"));
  EXPECT_EQ(take_until("no quote", "\""), std::nullopt);
  EXPECT_EQ(take_until("\"lead", "\""), std::optional<std::string_view>(""));
  // take_until_or_all falls back to the whole text when the delimiter is missing, and text_after
  // returns everything after the first match.
  EXPECT_EQ(take_until_or_all("items</ul>rest</ul>", "</ul>"), "items");
  EXPECT_EQ(take_until_or_all("items to the end", "</ul>"), "items to the end");
  EXPECT_EQ(text_after("a=1;b=2", "="), std::optional<std::string_view>("1;b=2"));
  EXPECT_EQ(text_after("a", "="), std::nullopt);

  EXPECT_EQ(text_between("<td>x</td><td>y</td>", "<td>", "</td>"), std::optional<std::string_view>("x"));
  // The end is looked for after the start only.
  EXPECT_EQ(text_between("</td><td>x", "<td>", "</td>"), std::nullopt);
  // A missing start marker gives nullopt even when the end marker is present.
  EXPECT_EQ(text_between("x</td>", "<td>", "</td>"), std::nullopt);
}

}  // namespace
}  // namespace vlk
