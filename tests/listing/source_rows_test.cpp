/*
 * Tests source_rows, which joins registry entries with the credentials held into rows, and the
 * three renderings of those rows: a document, tab-separated plain text, and an aligned, styled
 * table followed by notes. Helpers put one fixed secret into chosen key slots, look up a row by id
 * and split text into lines. Expectations are derived from SOURCE_REGISTRY wherever possible, so
 * they follow its contents rather than fixed counts.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "listing/source_rows.hpp"
#include "output/color.hpp"
#include "sources/registry.hpp"

namespace vlk {
namespace {

// Every chosen slot gets the same value "secret-value", sourced from that slot's environment name.
// This lets the outputs be searched for that one value.
Credentials with_keys(std::initializer_list<KeySlot> slots) {
  Credentials credentials;
  for (KeySlot slot : slots)
    credentials.keys[slot_index(slot)] = SlotKey{BearerCredential{"secret-value"}, EnvSource{key_env_name(slot)}};
  return credentials;
}

// The id must be present. If it is not, find_if returns end and dereferencing it is undefined.
const SourceRow& row_of(const std::vector<SourceRow>& rows, std::string_view id) {
  return *std::find_if(rows.begin(), rows.end(), [&](const SourceRow& row) { return row.id == id; });
}

// Only text ending in '\n' becomes a line, so "a\nb" yields just {"a"}. The tests rely on each
// rendering ending every line with a newline.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Key state is per slot. Holding the roboflow and github keys leaves datacommons and fred Missing
// and huggingface Optional. A source with no key need stays None either way.
TEST(SourceRows, KeyStateFollowsTheNeedAndWhetherAKeyIsHeld) {
  const auto none = source_rows(SOURCE_REGISTRY, Credentials{});
  const auto all = source_rows(SOURCE_REGISTRY, with_keys({KeySlot::Roboflow, KeySlot::Github}));
  const struct {
    std::string_view id;
    KeyState without;
    KeyState with;
  } cases[] = {
      {"roboflow", KeyState::Missing, KeyState::Set},   {"datacommons", KeyState::Missing, KeyState::Missing},
      {"fred", KeyState::Missing, KeyState::Missing},   {"github", KeyState::Optional, KeyState::Set},
      {"huggingface", KeyState::Optional, KeyState::Optional}, {"zenodo", KeyState::None, KeyState::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(row_of(none, c.id).key, c.without) << c.id;
    EXPECT_EQ(row_of(all, c.id).key, c.with) << c.id;
  }
}

// Covers the dumped document, the plain text and the table without a width.
TEST(SourceRows, KeysAreNeverCopiedIntoTheOutput) {
  const auto rows = source_rows(SOURCE_REGISTRY, with_keys({KeySlot::Github}));
  for (const std::string& text : {sources_document(rows).dump(), sources_plain(rows), sources_table(rows, {})})
    EXPECT_EQ(text.find("secret-value"), std::string::npos);
}

// Each entry has exactly ten fields. The number of null key_env fields must equal the sources
// whose key_need is None. The ids with a string opt_in or notice must match, in registry order,
// those whose spec has one.
TEST(SourcesDocument, HoldsEveryRowWithItsNullableFields) {
  const auto document = sources_document(source_rows(SOURCE_REGISTRY, Credentials{}));
  EXPECT_EQ(document["schema"], "velkaris-sources/1");
  const auto& list = document["sources"];
  ASSERT_EQ(list.size(), SOURCE_REGISTRY.size());
  std::size_t null_key_env = 0;
  std::vector<std::string> opt_in;
  std::vector<std::string> notices;
  for (const auto& source : list) {
    EXPECT_EQ(source.size(), 10u);
    null_key_env += source["key_env"].is_null();
    if (source["opt_in"].is_string()) opt_in.push_back(source["id"]);
    if (source["notice"].is_string()) notices.push_back(source["id"]);
  }
  std::size_t keyless = 0;
  std::vector<std::string> rows_opt_in;
  std::vector<std::string> rows_noticed;
  for (const SourceSpec& row : SOURCE_REGISTRY) {
    keyless += row.key_need == KeyNeed::None;
    if (row.opt_in) rows_opt_in.emplace_back(row.id);
    if (row.notice) rows_noticed.emplace_back(row.id);
  }
  EXPECT_EQ(null_key_env, keyless);
  EXPECT_EQ(opt_in, rows_opt_in);
  EXPECT_EQ(notices, rows_noticed);
  // The first entry is the registry's first, so the order is kept.
  EXPECT_EQ(list[0]["id"], SOURCE_REGISTRY[0].id);
}

// Seven fields means six tabs per line. The last field holds the opt-in text, so a source without
// opt_in ends its line with a tab.
TEST(SourcesPlain, SevenTabSeparatedFieldsPerRow) {
  const auto lines = lines_of(sources_plain(source_rows(SOURCE_REGISTRY, Credentials{})));
  ASSERT_EQ(lines.size(), SOURCE_REGISTRY.size());
  for (const std::string& line : lines) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
    // The first field is the id, which must be found in the registry.
    const bool opt_in = find_source(line.substr(0, line.find('\t')))->opt_in.has_value();
    EXPECT_EQ(line.ends_with('\t'), !opt_in) << line;
  }
}

// The id column is as wide as "copernicus-dataspace" (20 characters) plus one separating space, so
// the header is "id" followed by 19 spaces.
TEST(SourcesTable, HeaderAndRowsAlignToTheWidestValues) {
  // The longest id, category and protocol of the registry as it stands, and
  // a row narrower in each.
  std::vector<SourceSpec> specs;
  for (std::string_view id : {"zenodo", "copernicus-dataspace", "roboflow", "eurostat"})
    specs.push_back(*find_source(id));
  const auto rows = source_rows(specs, Credentials{});
  const auto lines = lines_of(strip_escapes(sources_table(rows, {})));
  EXPECT_EQ(lines[0], "id                   category         protocol                   search key");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "roboflow             machine-learning Universe API               live   missing $ROBOFLOW_API_KEY"),
            lines.end());
  // A row without a key cell ends with the space after the search column.
  EXPECT_EQ(lines_of(strip_escapes(sources_table(std::span(rows).subspan(0, 0), {})))[0], "id category protocol search key");
  const std::string& zenodo = *std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("zenodo ");
  });
  // The search column is as wide as its header "search" (6). "live" is padded by two spaces and
  // then followed by the separator, giving three trailing spaces.
  EXPECT_TRUE(zenodo.ends_with("live   ")) << zenodo;
}

// A set key cell is plain. Missing, optional and opt-in cells are wrapped in escape codes ending
// in a reset, and the header starts with bold and color codes. rfind(x, 0) == 0 tests that the
// text starts with x.
TEST(SourcesTable, KeyCellsAreStyledByState) {
  const auto rows = source_rows(SOURCE_REGISTRY, with_keys({KeySlot::Github}));
  const std::string table = sources_table(rows, {});
  EXPECT_NE(table.find(" set $GITHUB_TOKEN\n"), std::string::npos);
  EXPECT_NE(table.find("\x1b[33mmissing $ROBOFLOW_API_KEY\x1b[0m\n"), std::string::npos);
  EXPECT_NE(table.find("\x1b[90moptional $HF_TOKEN\x1b[0m\n"), std::string::npos);
  EXPECT_NE(table.find("\x1b[90mopt-in\x1b[0m\n"), std::string::npos);
  EXPECT_EQ(table.rfind("\x1b[1m\x1b[34mid ", 0), 0u);
}

TEST(SourcesTable, NotesFollowAnEmptyLineAndWrapWithAnIndent) {
  const auto rows = source_rows(SOURCE_REGISTRY, Credentials{});
  const auto unwrapped = lines_of(strip_escapes(sources_table(rows, {})));
  const std::size_t blank = SOURCE_REGISTRY.size() + 1;
  ASSERT_EQ(unwrapped[blank], "");
  const std::vector<std::string> notes(unwrapped.begin() + blank + 1, unwrapped.end());
  // The count, then the opt-in rows, then the notices, each in registry order.
  std::vector<std::string> starts{std::to_string(SOURCE_REGISTRY.size()) +
                                  " sources. `local` ones download their catalog once a week and search it on disk."};
  for (const SourceSpec& row : SOURCE_REGISTRY)
    if (row.opt_in) starts.push_back(std::string(row.id) + " is asked only when named with -s: ");
  for (const SourceSpec& row : SOURCE_REGISTRY)
    if (row.notice) starts.push_back(std::string(row.id) + ": ");
  ASSERT_EQ(notes.size(), starts.size());
  for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_TRUE(notes[i].starts_with(starts[i])) << notes[i];

  // At widths 58 and 20, continuation lines start with two spaces. After removing that indent,
  // each line fits the width unless it is one unbroken word. Each width must produce at least one
  // continuation line.
  for (const std::uint64_t width : {58u, 20u}) {
    const auto wrapped = lines_of(strip_escapes(sources_table(rows, width)));
    std::size_t continuation = 0;
    for (std::size_t i = blank + 1; i < wrapped.size(); ++i) {
      const bool indented = wrapped[i].starts_with("  ");
      const std::string text = indented ? wrapped[i].substr(2) : wrapped[i];
      // A word longer than the width (an address) stands alone, uncut.
      EXPECT_TRUE(text.size() <= width || text.find(' ') == std::string::npos) << wrapped[i];
      if (indented) ++continuation;
    }
    EXPECT_GT(continuation, 0u);
  }
}

}  // namespace
}  // namespace vlk
