/*
 * Tests the reading of file entries from JSON-LD dataset metadata. It covers parsing content sizes
 * in decimal and binary units, choosing and normalising checksums, and building an InspectFile
 * from one distribution node with its fallbacks. It also covers collecting a dataset's files by
 * resolving "@id" references through a JsonldGraph, and the warning given when none can be read.
 * Most tests are table-driven: each input is paired with an expected optional, so acceptance and
 * rejection are checked the same way.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "inspect/file_entry.hpp"
#include "inspect/inspect_command.hpp"

namespace vlk {
namespace {

using json = nlohmann::json;
// The largest 64-bit value is what an oversized size saturates to, instead of wrapping around.
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// A JSON integer is taken as bytes. Strings are trimmed and may start with '+'. Decimal units are
// powers of 1000, so "1.5 MB" gives 1,500,000. Binary "i" units are powers of 1024, so "2 KiB"
// gives 2048. Unit letters are matched without regard to case, so "Tb" means terabytes.
TEST(ContentSize, EveryUnitFormAndRounding) {
  const struct {
    json value;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {1048576, 1048576},
      {"1048576", 1048576},
      {" +12 ", 12},
      {"12", 12},
      {2.9, 2},  // a whole number is read first, truncated
      {"1.5 MB", 1'500'000},
      {"1.5MB", 1'500'000},
      {"2 KiB", 2048},
      {"10GB", 10'000'000'000},
      {"0.5 b", 1},  // halves away from zero
      {"0.4 b", 0},
      {"2.5 bytes", 3},
      {"1.25 kB", 1250},
      {"3 Tb", 3'000'000'000'000},
      {"1 PB", 1'000'000'000'000'000},
      {"1 MiB", 1'048'576},
      {"1 GiB", 1'073'741'824},
      {"1 TiB", 1'099'511'627'776},
      {"1 PiB", 1'125'899'906'842'624},
      {".5 kb", 500},
      {"5. kb", 5000},
      {"20000000 PB", U64_MAX},  // saturates
      {"about 3 MB", std::nullopt},
      {"3 megabytes", std::nullopt},
      {"1.2.3 MB", std::nullopt},
      {". MB", std::nullopt},
      {"-5 MB", std::nullopt},
      {"12 ", 12},
      {"", std::nullopt},
      {-3, std::nullopt},
      {true, std::nullopt},
  };
  // Each case is labelled with its dumped JSON, so a failure names the input that broke.
  for (const auto& c : cases) EXPECT_EQ(read_content_size(c.value), c.bytes) << c.value.dump();
}

// A valid sha256 (64 hex characters) wins over md5 (32 hex characters). The chosen digest is
// lower-cased and prefixed with its algorithm. An invalid sha256 is skipped in favour of a valid
// md5. Only the plain key names count, not "schema:" forms.
TEST(Checksum, Sha256FirstThenMd5InLowerCase) {
  const std::string sha256_upper(64, 'A');
  const std::string md5 = "0123456789abcdef0123456789ABCDEF";
  const struct {
    json node;
    std::optional<std::string> checksum;
  } cases[] = {
      {{{"sha256", sha256_upper}}, "sha256:" + std::string(64, 'a')},
      {{{"sha256", sha256_upper}, {"md5", md5}}, "sha256:" + std::string(64, 'a')},
      {{{"sha256", std::string(63, 'a')}, {"md5", md5}}, "md5:0123456789abcdef0123456789abcdef"},
      {{{"sha256", std::string(63, 'a') + "g"}}, std::nullopt},
      {{{"md5", std::string(31, 'a')}}, std::nullopt},
      {{{"schema:sha256", std::string(64, 'a')}}, std::nullopt},  // plain keys only
      {json::object(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_checksum(c.node), c.checksum) << c.node.dump();
}

// The name is read from its "schema:" prefixed form. encodingFormat is an "@id" reference resolved
// in the graph to that node's name, and it wins over fileFormat. An unparsable contentSize is kept
// as text with no byte count. The url is the first non-null, non-empty contentUrl entry, preferred
// to the node's own "@id". The includes list is joined with ", ".
TEST(ParseFileEntry, FieldsFromTheirMembers) {
  const JsonldGraph graph(std::vector<json>{{{"@id", "#csv"}, {"name", "text/csv"}}});
  const json node = json::parse(R"({
      "@type": "DataDownload", "@id": "https://example.org/a.csv",
      "schema:name": "a.csv", "encodingFormat": {"@id": "#csv"}, "fileFormat": "ignored",
      "contentSize": "about 3 MB", "md5": "0123456789abcdef0123456789abcdef",
      "contentUrl": [null, "", "https://example.org/dl/a.csv", "https://mirror/a.csv"],
      "includes": ["data/*.csv", "*.json"]})");
  const auto file = parse_file_entry(graph, node);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, (InspectFile{.size_bytes = std::nullopt,
                                .name = "a.csv",
                                .format = "text/csv",
                                .size_text = "about 3 MB",
                                .checksum = "md5:0123456789abcdef0123456789abcdef",
                                .url = "https://example.org/dl/a.csv",
                                .includes = "data/*.csv, *.json"}));
}

// The graph is empty, so no reference resolves here. A bare string node is itself the URL. The
// "url" member is used, and failing that an "@id" that looks like an address. One readable field
// is enough to keep an entry; a node with none, or a non-string scalar, is dropped.
TEST(ParseFileEntry, UrlFallbacksFormatFallbackAndDrops) {
  const JsonldGraph graph;
  const struct {
    const char* name;
    json node;
    std::optional<InspectFile> file;
  } cases[] = {
      {"text URL", "https://example.org/x.zip", InspectFile{.url = "https://example.org/x.zip"}},
      {"empty text", "  ", std::nullopt},
      {"number", 5, std::nullopt},
      {"url member", {{"url", "https://u"}}, InspectFile{.url = "https://u"}},
      {"@id address", {{"@id", "https://id"}}, InspectFile{.url = "https://id"}},
      {"@id not an address", {{"@id", "#local"}}, std::nullopt},
      {"fileFormat when encodingFormat is absent", {{"fileFormat", "application/zip"}},
       InspectFile{.format = "application/zip"}},
      {"includes alone", {{"includes", "*.parquet"}}, InspectFile{.includes = "*.parquet"}},
      {"sized", {{"contentSize", 1234}}, InspectFile{.size_bytes = 1234}},
      {"nothing readable", {{"@type", "DataDownload"}, {"description", "x"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_file_entry(graph, c.node), c.file) << c.name;
}

// The distribution mixes "@id" references, resolved through the graph, with a bare URL string.
// Every entry counts as a candidate, the files keep the distribution's order, and "1 kB" becomes
// 1000 bytes.
TEST(FileList, DistributionsResolvedThroughTheGraphAndCounted) {
  const json graph_json = json::parse(R"([
      {"@type": "Dataset", "distribution": [{"@id": "#f1"}, {"@id": "#f2"}, "https://example.org/raw.txt"]},
      {"@id": "#f1", "name": "one.csv", "contentSize": "1 kB"},
      {"@id": "#f2", "name": "two.csv"}])");
  const DatasetNode dataset{JsonldGraph({graph_json.begin(), graph_json.end()}), graph_json[0]};
  const FileList list = read_file_list(dataset);
  EXPECT_EQ(list.candidates, 3u);
  ASSERT_EQ(list.files.size(), 3u);
  EXPECT_EQ(list.files[0], (InspectFile{.size_bytes = 1000, .name = "one.csv"}));
  EXPECT_EQ(list.files[1], (InspectFile{.name = "two.csv"}));
  EXPECT_EQ(list.files[2], (InspectFile{.url = "https://example.org/raw.txt"}));
  EXPECT_EQ(unreadable_files_warning(list), std::nullopt);

  // "distribution" comes before "distributions"; the schema: form counts too.
  const DatasetNode both{{}, json::parse(R"({"distributions": "https://b", "schema:distribution": "https://a"})")};
  const FileList ordered = read_file_list(both);
  ASSERT_EQ(ordered.files.size(), 2u);
  EXPECT_EQ(ordered.files[0].url, "https://a");
  EXPECT_EQ(ordered.files[1].url, "https://b");
}

TEST(FileList, ManyReferencesToALongGraphAreEachOneLookUp) {
  // Each reference once searched the whole graph, so a page of many files
  // listed by reference (or of references to nothing) took time growing
  // with the square of its size; 40,000 of them took many seconds.
  constexpr std::size_t FILES = 20'000;
  std::vector<json> siblings;
  json distribution = json::array();
  for (std::size_t i = 0; i < FILES; ++i) {
    const std::string id = "#f" + std::to_string(i);
    siblings.push_back({{"@id", id}, {"name", "file" + std::to_string(i)}, {"encodingFormat", {{"@id", "#csv"}}}});
    // The index FILES - 1 - i lists the files in reverse, so the first result being file19999
    // proves output follows the distribution, not the graph.
    distribution.push_back({{"@id", "#f" + std::to_string(FILES - 1 - i)}});
    // Each file reference is followed by one to an id that exists nowhere. These count as
    // candidates but produce no file, giving 40,000 candidates and 20,000 files.
    distribution.push_back({{"@id", "#gone" + std::to_string(i)}});
  }
  // The format node is placed after all 20,000 files, so every format reference resolves to the
  // far end of the graph.
  siblings.push_back({{"@id", "#csv"}, {"name", "text/csv"}});
  const DatasetNode dataset{JsonldGraph(std::move(siblings)), {{"@type", "Dataset"}, {"distribution", distribution}}};
  const FileList list = read_file_list(dataset);
  EXPECT_EQ(list.candidates, 2 * FILES);
  ASSERT_EQ(list.files.size(), FILES);
  EXPECT_EQ(list.files.front(), (InspectFile{.name = "file19999", .format = "text/csv"}));
  EXPECT_EQ(list.files.back(), (InspectFile{.name = "file0", .format = "text/csv"}));
}

// With no candidates, the warning says the page lists no files. Otherwise a warning appears only
// when no candidate yielded a file, and it counts them all with the right plural. A single object
// counts as one candidate. The last case has one unreadable entry but one readable, so there is no
// warning.
TEST(FileList, WarningCountsTheNodesThatCouldNotBeRead) {
  const struct {
    const char* node;
    std::optional<std::string> warning;
  } cases[] = {
      {R"({"@type": "Dataset"})", "the page's metadata lists no files"},
      {R"({"distribution": {"@type": "DataDownload"}})", "the page lists 1 file velkaris could not read"},
      {R"({"distribution": [{}, 3, {"@id": "#nowhere"}]})", "the page lists 3 files velkaris could not read"},
      {R"({"distribution": [{}, "https://a"]})", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unreadable_files_warning(read_file_list(DatasetNode{{}, json::parse(c.node)})), c.warning) << c.node;
}

}  // namespace
}  // namespace vlk
