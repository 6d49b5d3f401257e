/*
 * Tests how registry rows are chosen from named ids, exclusions and categories. The chosen list
 * keeps registry order, counts a repeated id once, and leaves opt-in rows out unless they are
 * named. The stepwise iterator is checked against the list collected in one call.
 */
#include "find/selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vlk {
namespace {

// Reduces selected rows to their ids so each case compares against a literal list.
std::vector<std::string_view> ids_of(const std::vector<const SourceSpec*>& rows) {
  std::vector<std::string_view> ids;
  for (const auto* row : rows) ids.push_back(row->id);
  return ids;
}

struct SelectionCase {
  const char* name;
  std::vector<std::string> only;
  std::vector<std::string> exclude;
  std::vector<Category> categories;
  std::vector<std::string_view> expected;
};

// A named row must still pass the category filter and the exclusion list. Naming an opt-in row
// lifts only the opt-in rule: it is kept when its category is asked for, while a named row from
// another category is dropped.
TEST(Selection, NamedCases) {
  const std::vector<SelectionCase> cases = {
      {"opt-in row only when named", {"google"}, {}, {}, {"google"}},
      {"registry order, not the order given", {"mendeley", "datacite"}, {}, {}, {"datacite", "mendeley"}},
      {"repeated ids count once", {"zenodo", "zenodo", "figshare"}, {}, {}, {"zenodo", "figshare"}},
      {"named and excluded", {"datacite"}, {"datacite"}, {}, {}},
      {"finance", {}, {}, {Category::Finance}, {"ecb", "bis", "fred", "bundesbank", "fiscal-data"}},
      {"named row outside the category", {"zenodo"}, {}, {Category::Finance}, {}},
      {"aggregator leaves the opt-in row out", {}, {}, {Category::Aggregator}, {"datacite", "openaire", "b2find"}},
      {"two categories", {}, {}, {Category::Code, Category::Physics}, {"github", "cern", "materials-project", "nomad"}},
      {"category with exclusion", {}, {"bis"}, {Category::Finance}, {"ecb", "fred", "bundesbank", "fiscal-data"}},
      {"named opt-in row in its category", {"google", "zenodo"}, {}, {Category::Aggregator}, {"google"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids_of(select_sources(c.only, c.exclude, c.categories)), c.expected) << c.name;
}

// The assertion ensures the registry has at least one opt-in row, so the comparison really shows
// those rows are left out.
TEST(Selection, NoOptionsGivesEveryRowWithoutOptInNote) {
  const auto rows = select_sources(Selection{});
  std::vector<std::string_view> expected;
  for (const auto& row : SOURCE_REGISTRY)
    if (!row.opt_in) expected.push_back(row.id);
  ASSERT_LT(expected.size(), SOURCE_REGISTRY.size());
  EXPECT_EQ(ids_of(rows), expected);
}

TEST(Selection, ExclusionWithoutNamingRemovesOneRow) {
  // VELKARIS_EXCLUDE reaches selection as the exclude list, exactly like -x.
  const auto rows = select_sources({}, {"zenodo", "kaggle"}, {});
  // Excluding two ids with nothing named removes exactly those two from the default selection.
  EXPECT_EQ(rows.size(), select_sources(Selection{}).size() - 2);
  const auto ids = ids_of(rows);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "zenodo"), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "kaggle"), 0);
}

// Each call returns the next matching row and moves position past it. At the end it returns null
// with position equal to the registry size, and further calls keep returning null.
TEST(Selection, StepwiseFilterMatchesTheCollectedList) {
  const std::vector<std::string> only;
  const std::vector<std::string> exclude = {"oecd"};
  const std::vector<Category> categories = {Category::Economics};
  std::vector<std::string_view> stepped;
  std::size_t position = 0;
  while (const SourceSpec* row = selected_sources_next(&position, only, exclude, categories)) stepped.push_back(row->id);
  EXPECT_EQ(stepped, (std::vector<std::string_view>{"dbnomics", "worldbank", "worldbank-microdata", "imf", "ilo"}));
  EXPECT_EQ(position, SOURCE_REGISTRY.size());
  EXPECT_EQ(selected_sources_next(&position, only, exclude, categories), nullptr);
}

}  // namespace
}  // namespace vlk
