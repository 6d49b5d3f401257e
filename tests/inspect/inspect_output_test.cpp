/*
 * Tests the inspect view's output. It covers wrap widths derived from terminal columns,
 * label-and-value field lines, and file lines in pipe form and in terminal form. The terminal form
 * has a totals header and either a table or a stacked layout, depending on fit. It also covers the
 * full text of a dataset and its JSON document. Colour is always ColorChoice::Never, so expected
 * strings contain no escapes.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "inspect/inspect_output.hpp"

namespace vlk {
namespace {

using json = nlohmann::json;

// The field width is columns - 13 (the label column) with a floor of 20, so 100 gives 87 and 20
// gives 20. The description width is the same difference clamped to 40..80, so 100 gives 80, 60
// gives 47 and 50 gives 40. Below 13 columns, including 0, both floors hold.
TEST(WrapWidths, FieldsAndDescription) {
  const struct {
    std::uint64_t columns;
    std::uint64_t field;
    std::uint64_t description;
  } cases[] = {
      {100, 87, 80}, {50, 37, 40}, {20, 20, 40}, {12, 20, 40}, {13, 20, 40}, {0, 20, 40}, {60, 47, 47},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(field_wrap_width(c.columns), c.field) << c.columns;
    EXPECT_EQ(description_wrap_width(c.columns), c.description) << c.columns;
  }
}

// An absent or empty value produces no line at all. Labels are padded to 13 characters, and no
// width means no wrapping. At width 10, "alpha beta" fills exactly 10, so "gamma" moves to a line
// indented 13 spaces.
TEST(FieldText, LabelColumnAndContinuationLines) {
  EXPECT_EQ(field_text("name", std::nullopt, 20), "");
  EXPECT_EQ(field_text("name", "", 20), "");
  EXPECT_EQ(field_text("name", "one two three", std::nullopt), "name         one two three\n");
  EXPECT_EQ(field_text("keywords", "alpha beta gamma", 10),
            "keywords     alpha beta\n"
            "             gamma\n");
}

const std::vector<InspectFile> TWO_FILES = {
    InspectFile{.size_bytes = 1234, .name = "a.csv", .format = "text/csv"},
    InspectFile{.name = "b.zip"},
};

// The pipe form has no header. Present cells are joined by two spaces in a fixed order: name,
// format, size, checksum, includes, then url last. A byte count is shown in decimal units, so 1234
// becomes "1.2 KB". Without bytes, the size text is shown as given.
TEST(FileLines, PipeHasOneLinePerFileWithItsPresentCells) {
  const std::vector<InspectFile> files = {
      TWO_FILES[0],
      TWO_FILES[1],
      InspectFile{.size_bytes = std::nullopt,
                  .name = "c.bin",
                  .format = "application/octet-stream",
                  .size_text = "about 3 MB",
                  .checksum = "md5:00",
                  .url = "https://example.org/c.bin",
                  .includes = "*.bin"},
  };
  EXPECT_EQ(file_lines(files, false, std::nullopt, ColorChoice::Never),
            (std::vector<std::string>{
                "a.csv  text/csv  1.2 KB",
                "b.zip",
                "c.bin  application/octet-stream  about 3 MB  md5:00  *.bin  https://example.org/c.bin",
            }));

  // The file lines go under the "files" label, and every line after the first is indented 13
  // spaces.
  const DatasetNode dataset{{}, json{{"name", "Data"}}};
  EXPECT_EQ(inspect_text(dataset, TWO_FILES, false, std::nullopt, ColorChoice::Never),
            "name         Data\n"
            "files        a.csv  text/csv  1.2 KB\n"
            "             b.zip\n");
}

// The header counts the files with the right plural, adds a total when any file has a size, and
// says how many were summed when some lack one (1000 + 2500 = 3.5 KB).
TEST(FileLines, TerminalHeaderTotals) {
  const auto header = [](const std::vector<InspectFile>& files) {
    return file_lines(files, true, 200, ColorChoice::Never).front();
  };
  EXPECT_EQ(header({InspectFile{.name = "x"}}), "1 file");
  EXPECT_EQ(header({InspectFile{.size_bytes = 1000}, InspectFile{.size_bytes = 2500}}), "2 files, 3.5 KB");
  EXPECT_EQ(header({InspectFile{.size_bytes = 1000}, InspectFile{.size_bytes = 2500}, InspectFile{.name = "c"}}),
            "3 files, 3.5 KB in the 2 with a size");
  // The sum saturates rather than wrapping: the maximum is about 18,446,744.07 TB, whereas
  // wrapping would have left 4 bytes.
  EXPECT_EQ(header({InspectFile{.size_bytes = UINT64_MAX}, InspectFile{.size_bytes = 5}}), "2 files, 18446744.1 TB");
}

// At 47 columns the table fits: names are padded, sizes right-aligned ("  987 B" under "1.2 KB")
// and a missing name shows as "-". Empty trailing cells leave no spaces, and a url or checksum
// goes on its own line indented two spaces. One column less switches every file to the stacked
// layout, with the name first and the details indented.
TEST(FileLines, TerminalTableWhenItFitsElseNameThenDetails) {
  const std::vector<InspectFile> files = {
      InspectFile{.size_bytes = 1234, .name = "a.csv", .format = "text/csv", .url = "https://e/a.csv"},
      InspectFile{.size_bytes = 987, .name = "longer.parquet", .checksum = "sha256:ab"},
      InspectFile{.format = "text/plain"},
  };
  // name 14 + 13 + size 6 + format 10 + 4 = 47 columns.
  EXPECT_EQ(file_lines(files, true, 47, ColorChoice::Never),
            (std::vector<std::string>{
                "3 files, 2.2 KB in the 2 with a size",
                "a.csv           1.2 KB  text/csv",
                "  https://e/a.csv",
                "longer.parquet   987 B",
                "  sha256:ab",
                "-               text/plain",
            }));
  EXPECT_EQ(file_lines(files, true, 46, ColorChoice::Never),
            (std::vector<std::string>{
                "3 files, 2.2 KB in the 2 with a size",
                "a.csv",
                "  1.2 KB  text/csv",
                "  https://e/a.csv",
                "longer.parquet",
                "  987 B",
                "  sha256:ab",
                "-",
                "  text/plain",
            }));
}

// "données.csv" is 11 characters but 12 bytes in UTF-8. "b" is padded to 11 plus the two-space
// gap, which shows that padding counts characters; counting bytes would add one space.
TEST(FileLines, WidthsCountCharactersNotBytes) {
  const std::vector<InspectFile> files = {
      InspectFile{.size_bytes = 1, .name = "données.csv"},
      InspectFile{.size_bytes = 2, .name = "b"},
  };
  const auto lines = file_lines(files, true, 200, ColorChoice::Never);
  EXPECT_EQ(lines[1], "données.csv  1 B");
  EXPECT_EQ(lines[2], "b            2 B");
}

// Fields appear in a fixed order whatever the input key order. The identifier is resolved through
// the graph to that node's value, creators are joined with ", ", and the place gives its name. The
// description wraps at description_wrap_width(73) = 60.
TEST(InspectText, FieldsInOrderWrappedOnATerminal) {
  const json node = json::parse(R"({
      "@type": "Dataset", "name": "Ocean heat", "url": "https://example.org/d",
      "identifier": {"@id": "#doi"}, "license": {"@id": "https://creativecommons.org/licenses/by/4.0/"},
      "creator": [{"name": "Ada"}, {"name": "Bob"}], "publisher": {"name": "Lab"},
      "dateModified": "2024-05-01", "datePublished": "2023-01-02",
      "keywords": ["ocean", "heat"], "temporalCoverage": "2000/2020",
      "spatialCoverage": {"@type": "Place", "name": "Atlantic"},
      "description": "A long description that goes on and on about the ocean and its heat content over years."})");
  const DatasetNode dataset{JsonldGraph(std::vector<json>{json{{"@id", "#doi"}, {"value", "10.5555/x"}}}), node};
  EXPECT_EQ(inspect_text(dataset, {}, true, 73, ColorChoice::Never),
            "name         Ocean heat\n"
            "url          https://example.org/d\n"
            "identifier   10.5555/x\n"
            "license      https://creativecommons.org/licenses/by/4.0/\n"
            "creator      Ada, Bob\n"
            "publisher    Lab\n"
            "modified     2024-05-01\n"
            "published    2023-01-02\n"
            "keywords     ocean, heat\n"
            "temporal     2000/2020\n"
            "spatial      Atlantic\n"
            "description  A long description that goes on and on about the ocean and\n"
            "             its heat content over years.\n");
}

// The description, more than 2000 characters long, is cut at a word within 320 characters and gets
// "..." appended, with no comma before it. The substring drops the 13-character label and the
// final newline, and pipe mode keeps the value on one line.
TEST(InspectText, LongDescriptionIsCutAtAWordWithin320Characters) {
  std::string words;
  while (words.size() < 2000) words += "lorem ipsum, ";
  const DatasetNode dataset{{}, json{{"description", words}}};
  const std::string text = inspect_text(dataset, {}, false, std::nullopt, ColorChoice::Never);
  const std::string value = text.substr(13, text.size() - 14);
  EXPECT_LE(value.size(), 320u + 3u);
  EXPECT_GT(value.size(), 300u);
  EXPECT_TRUE(value.ends_with("lorem...") || value.ends_with("ipsum...")) << value;
}

// The dataset node is copied as it is, and graph nodes are left out. Each file lists only the keys
// it has. size_text is left out when size_bytes is present, and keys compare sorted.
TEST(InspectDocument, NodeAsItIsAndFilesWithPresentKeysOnly) {
  const DatasetNode dataset{JsonldGraph(std::vector<json>{json{{"@id", "#g"}}}), json{{"@id", "x"}, {"odd key", 1}}};
  const json document = inspect_document("https://e/typed", dataset,
                                         {InspectFile{.url = "https://e/f"},
                                          InspectFile{.size_bytes = 5, .name = "n", .size_text = "never shown",
                                                      .checksum = "md5:aa"}});
  EXPECT_EQ(document, json::parse(R"({
      "dataset": {"@id": "x", "odd key": 1},
      "files": [{"url": "https://e/f"}, {"checksum": "md5:aa", "name": "n", "size_bytes": 5}],
      "schema": "velkaris-inspect/1", "url": "https://e/typed"})"));
}

}  // namespace
}  // namespace vlk
