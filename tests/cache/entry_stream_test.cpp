/*
 * Checks that stream_datasets_entry reaches the same verdict and the same records as
 * parse_datasets_entry on every text, whether it reads in one part or in several. The stream
 * helper gathers records from the per-part callback and checks that each part's indexes rise. It
 * then restores list order by index and confirms the head's record count. expect_same_verdict runs
 * the helper with ONE_PART and with MANY_PARTS and compares each run with the tree reader. The
 * cases cover accepted envelopes, repeated members, malformed records, depth, bytes that are not
 * UTF-8, a multi-megabyte catalog and near misses of the plain record shape.
 */
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dataset_json.hpp"
#include "cache/entry.hpp"
#include "cache/entry_stream.hpp"
#include "lib/json_limits.hpp"
#include "lib/json_parse.hpp"

namespace vlk {
namespace {

// Holds the result of one read: the envelope head, the records sorted back into list order, and
// the number of parts that delivered at least one record.
struct Streamed {
  DatasetsEntryHead head;
  std::vector<Dataset> records;  // in list order
  std::size_t parts_used = 0;    // parts that delivered records
};

// Reads `text` with the stream reader and puts the records back in order;
// checks on the way that every part delivers its records in order.
std::optional<Streamed> stream(std::string_view text, EntryStreamOptions options) {
  // The lock serialises the callback, so the shared vectors stay consistent even if parts report
  // from different threads.
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, Dataset>> seen;
  // Keeps one slot per allowed part, holding the last index that part reported.
  std::vector<std::optional<std::uint64_t>> last_index(options.max_parts);
  bool in_order = true;
  const auto head = stream_datasets_entry(
      text,
      [&](std::size_t part, std::uint64_t index, Dataset&& record) {
        std::lock_guard lock(mutex);
        // A part number at or past max_parts marks the read out of order. So does an index that is
        // not greater than the part's previous one.
        if (part >= last_index.size() || (last_index[part] && *last_index[part] >= index)) in_order = false;
        if (part < last_index.size()) last_index[part] = index;
        seen.emplace_back(index, std::move(record));
      },
      options);
  EXPECT_TRUE(in_order);
  if (!head) return std::nullopt;
  // Records from different parts can arrive interleaved. Sorting on the list index puts them back
  // in list order.
  std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // parts_used counts the slots that ever received an index.
  Streamed out{*head, {}, static_cast<std::size_t>(std::count_if(last_index.begin(), last_index.end(),
                                                                   [](const auto& index) { return index.has_value(); }))};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // After the sort the indexes must run 0, 1, 2 and so on with no gap or repeat, so each list
    // position was delivered exactly once.
    EXPECT_EQ(seen[i].first, i);
    out.records.push_back(std::move(seen[i].second));
  }
  // The head's own record count must agree with the records actually delivered.
  EXPECT_EQ(out.head.records, out.records.size());
  return out;
}

constexpr EntryStreamOptions ONE_PART{.max_parts = 1};
// Every text with two records or more is read in parts.
constexpr EntryStreamOptions MANY_PARTS{.max_parts = 4, .min_part_bytes = 1};

// The stream reader must accept exactly what the tree reader accepts, and
// read the same records.
void expect_same_verdict(const std::string& text) {
  SCOPED_TRACE(text.substr(0, 160));
  const auto tree = parse_datasets_entry(text);
  for (const auto& options : {ONE_PART, MANY_PARTS}) {
    SCOPED_TRACE(options.max_parts);
    const auto streamed = stream(text, options);
    // The verdicts must match before anything else is compared. On a mismatch the message shows
    // the tree reader's error.
    ASSERT_EQ(streamed.has_value(), tree.has_value()) << (tree ? "tree accepted" : tree.error());
    if (!tree) continue;
    EXPECT_EQ(streamed->head.stored, tree->stored);
    EXPECT_EQ(streamed->head.version, tree->version);
    EXPECT_EQ(streamed->records, tree->value);
    if (options.max_parts > 1 && tree->value.size() > 1 && text.find("\\u0076") == std::string::npos) {
      EXPECT_GT(streamed->parts_used, 1u);
    }
  }
}

// The two smallest valid records, holding only the required title and url.
const std::string A = R"({"title":"A","url":"https://a"})";
const std::string B = R"({"title":"B","url":"https://b"})";

// Wraps a list body in the object envelope with stored, version and value.
std::string envelope(const std::string& list) { return R"({"stored":1,"version":"0.9.0","value":[)" + list + "]}"; }

// The accepted cases include an empty list and whitespace between records. Others have members in
// another order, no version, or the array envelope [stored, version, list]. Some hold an unknown
// member whose strings contain brackets, or an escaped member name. The rest are a fully filled
// record with nested unknown members, escaped quotes and backslashes, non-ASCII text, and
// size_bytes at the largest uint64 value.
TEST(EntryStream, AcceptsWhatTheTreeReaderAccepts) {
  const std::string cases[] = {
      envelope(""),
      envelope(A),
      envelope(A + "," + B),
      envelope(" \n" + A + " ,\r\n\t" + B + " "),
      R"({"value":[)" + A + "," + B + R"(],"stored":2})",
      R"([3,"v",[)" + A + "," + B + "]]",
      R"( [ 3 , "v" , [ )" + A + " , " + B + " ] ] ",
      R"({"junk":{"a":"]}\"[{","b":[1,2,{"c":null}]},"stored":1,"value":[)" + A + "," + B + R"(],"more":"],"})",
      R"({"stored":1,"\u0076alue":[)" + A + "," + B + "]}",
      envelope(std::string(R"({"title":"A","url":"u","description":null,"publisher":"P","doi":"10.1/x","license":"L",)"
               R"("updated":"2024","size_bytes":-0,"popularity":5,"aliases":["x","y"],"extra":{"k":[1,{"z":null}]}})") +
               "," + B),
      envelope(R"({"title":"a \"quoted\" ],[{ \\\\","url":"u\\\\"},{"url":"\\\"","title":"\\\\\""})"),
      envelope(R"({"title":"caf\u00e9 \ud83d\ude00 \n","url":"u"},{"title":"é 海洋","url":"v"})"),
      envelope(R"({"title":"A","url":"u","size_bytes":18446744073709551615,"popularity":null},)" + B),
  };
  for (const auto& text : cases) expect_same_verdict(text);
}

// A record's unknown members are skipped whatever they hold, repeats
// included; only its known fields, and the envelope's members, may not repeat.
TEST(EntryStream, RepeatsAreRefusedOnlyForKnownFieldsOfARecord) {
  // The odd record comes first so that the text splits into several parts.
  const std::string odd_records[] = {
      R"({"title":"B","url":"https://b","x":1,"x":"two"})",
      R"({"x":[],"title":"B","url":"https://b","x":{},"x":null})",
      R"({"title":"B","url":"https://b","x":{"a":1,"a":2}})",
      R"({"title":"B","url":"https://b","x":[{"k":[{"a":1,"a":{"b":0,"b":0}}]}]})",
      R"({"title":"B","url":"https://b","x":{"title":"C","title":"D"}})",
  };
  std::vector<std::string> accepted;
  for (const std::string& odd : odd_records) accepted.push_back(envelope(odd + "," + A + "," + B));
  // The array envelope accepts the same things, including a repeat of the unknown member itself.
  accepted.push_back(R"([1,"v",[{"title":"B","url":"https://b","x":{"a":1,"a":2},"x":3},)" + A + "," + B + "]]");
  for (const auto& text : accepted) {
    SCOPED_TRACE(text);
    const auto tree = parse_datasets_entry(text);
    ASSERT_TRUE(tree.has_value()) << tree.error();
    EXPECT_EQ(tree->value.size(), 3u);
    expect_same_verdict(text);
  }
  // Refused cases repeat url, aliases, popularity or doi in a record, even next to a repeated
  // unknown member. Others repeat a member at the envelope's level or nest a repeat inside an
  // envelope member.
  const std::string refused[] = {
      envelope(A + "," + R"({"title":"B","url":"https://b","x":1,"x":2,"url":"https://c"})"),
      envelope(A + "," + R"({"aliases":[],"title":"B","url":"https://b","x":{"a":1,"a":2},"aliases":[]})"),
      envelope(A + "," + R"({"title":"B","url":"https://b","popularity":null,"popularity":null})"),
      R"({"stored":1,"value":[)" + A + "," + B + R"(],"x":1,"x":1})",
      R"({"stored":1,"x":{"a":1,"a":2},"value":[)" + A + "," + B + "]}",
      R"([1,"v",[)" + A + "," + R"({"title":"B","url":"https://b","x":0,"doi":null,"x":0,"doi":null}]])",
  };
  for (const auto& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_datasets_entry(text).has_value());
    expect_same_verdict(text);
  }
}

TEST(EntryStream, RejectsWhatTheTreeReaderRejects) {
  // Both readers refuse too_deep, as the next test shows. deep is one level shallower and must get
  // the same verdict from both.
  const std::string deep = std::string(126, '[') + std::string(126, ']');
  const std::string too_deep = std::string(127, '[') + std::string(127, ']');
  // The rejected cases include bad field values and types, list items that are not records, stray
  // or missing commas, bytes after the envelope and text cut short. Others are a repeated envelope
  // member, a negative or missing stored, a value that is not a list, wrong array-envelope items,
  // a leading byte-order mark, invalid UTF-8, an encoded surrogate, excess depth, a raw NUL and a
  // list closed early.
  const std::string cases[] = {
      envelope(A + "," + R"({"title":"B","url":"u","title":"C"})"),  // duplicate field
      envelope(A + "," + R"({"title":"B"})"),                          // no url
      envelope(A + "," + R"({"title":null,"url":"u"})"),
      envelope(A + "," + R"({"title":"B","url":"u","size_bytes":-1})"),
      envelope(A + "," + R"({"title":"B","url":"u","size_bytes":1.5})"),
      envelope(A + "," + R"({"title":"B","url":"u","popularity":"5"})"),
      envelope(A + "," + R"({"title":"B","url":"u","aliases":"x"})"),
      envelope(A + "," + R"({"title":"B","url":"u","aliases":["x",1]})"),
      envelope(A + "," + R"({"title":"B","url":"u","description":5})"),
      envelope(A + ",1"),
      envelope(A + ",\"text\""),
      envelope(A + ",[]"),
      envelope(A + ","),
      envelope(A + " " + B),
      envelope(A + ",," + B),
      envelope(A + "," + B) + "x",
      envelope(A + "," + B) + "{}",
      envelope(A + "," + B).substr(0, 40),
      R"({"stored":1,"value":[)" + A + "," + B + R"(],"value":[]})",
      R"({"stored":1,"value":[)" + A + "," + B + R"(],"stored":2})",
      R"({"stored":-1,"value":[)" + A + "," + B + "]}",
      R"({"version":"v","value":[)" + A + "," + B + "]}",
      R"({"stored":1,"version":"v","value":{"a":[)" + A + "," + B + "]}}",
      R"([1,"v",[)" + A + "," + B + "],null]",
      R"([1,"v",[)" + A + "," + B + "],]",
      R"([1,2,[)" + A + "," + B + "]]",
      R"([1,"v"])",
      "\xEF\xBB\xBF" + envelope(A + "," + B),
      envelope(A + "," + "{\"title\":\"\xFF\",\"url\":\"u\"}"),
      envelope(A + "," + "{\"title\":\"\xED\xA0\x80\",\"url\":\"u\"}"),  // a surrogate in UTF-8
      envelope(A + "," + R"({"title":"B","url":"u","x":)" + too_deep + "}"),
      envelope(A + ",{\"title\":\"B\",\"url\":\"u\"" + std::string(1, '\0') + "}"),
      envelope(A + "," + R"({"title":"B","url":"u"})" + "]" + "[" + B),
  };
  for (const auto& text : cases) expect_same_verdict(text);

  // The depth limit falls where the tree reader puts it.
  expect_same_verdict(envelope(A + "," + R"({"title":"B","url":"u","x":)" + deep + "}"));
}

// The two readers word a depth or repeat refusal alike; the stream reader
// cannot say where, so its text is the tree reader's without the place.
TEST(EntryStream, RefusesDepthAndRepeatsInTheTreeReadersWords) {
  const std::string too_deep = std::string(127, '[') + std::string(127, ']');
  const struct {
    std::string text;
    std::string refusal;
  } cases[] = {
      {envelope(A + "," + R"({"title":"B","url":"u","x":)" + too_deep + "}"), too_deep_refusal()},
      {envelope(A + "," + R"({"title":"B","url":"u","title":"C"})"), duplicate_member_refusal()},
      {R"({"stored":1,"value":[)" + A + "," + B + R"(],"stored":2})", duplicate_member_refusal()},
  };
  for (const auto& [text, refusal] : cases) {
    SCOPED_TRACE(text.substr(0, 160));
    const auto tree = parse_datasets_entry(text);
    ASSERT_FALSE(tree.has_value());
    // The tree reader adds " at line " and a place after the shared wording.
    EXPECT_TRUE(tree.error().starts_with(refusal + " at line ")) << tree.error();
    for (const EntryStreamOptions options : {ONE_PART, MANY_PARTS}) {
      const auto streamed = stream_datasets_entry(text, [](std::size_t, std::uint64_t, Dataset&&) {}, options);
      ASSERT_FALSE(streamed.has_value());
      // The stream reader's error is the bare wording, whether it reads in one part or in many.
      EXPECT_EQ(streamed.error(), refusal);
    }
  }
}

// Callers do not check UTF-8 before this reader: a byte that is not UTF-8
// must reject the text wherever it stands, in one part or many.
TEST(EntryStream, RejectsBytesThatAreNotUtf8Anywhere) {
  const std::string cases[] = {
      envelope(A + ",\xFF" + B),                                            // between records
      envelope(A + "," + B + "\xFF"),                                       // before the list's end
      envelope(A + "," + B) + "\xC3",                                       // after the envelope
      "{\"stored\":1,\"version\":\"0.9.0\",\"val\xE9\":0,\"value\":[" + A + "," + B + "]}",  // an envelope member name
      "{\"stored\":1,\"version\":\"\xC0\xAF\",\"value\":[" + A + "," + B + "]}",          // an overlong form
      envelope(A + "," + "{\"title\":\"B\",\"url\":\"u\",\"x\xFF\":1}"),             // a record member name
      envelope(A + "," + "{\"title\":\"B\",\"url\":\"u\",\"x\":\xC3\xA9}"),         // a bare value
      envelope(A + "," + "{\"title\":\"B\",\"url\":\"u\",\"aliases\":[\"\xF4\x90\x80\x80\"]}"),  // past U+10FFFF
      envelope(A + "," + "{\"title\":\"B\",\"url\":\"u\",\"description\":\"\xE2\x82\"}"),   // cut short
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    ASSERT_FALSE(parse_datasets_entry(text).has_value());
    expect_same_verdict(text);
  }
}

// A catalog large enough to be read in several parts with the default sizes.
std::vector<Dataset> big_list(std::size_t count) {
  std::vector<Dataset> records;
  for (std::size_t i = 0; i < count; ++i) {
    Dataset d;
    d.title = "Record \"" + std::to_string(i) + "\" ],[{} \\";
    d.url = "https://example.org/" + std::to_string(i);
    d.description = std::string(300, 'x') + "\n\t\u00e9";
    if (i % 7 == 0) d.aliases = {"a", "b]"};
    if (i % 5 == 0) d.size_bytes = i;
    records.push_back(std::move(d));
  }
  return records;
}

TEST(EntryStream, LargeCatalogReadInPartsKeepsEveryRecordInPlace) {
  // 12,000 records come to more than 4 MiB (4u << 20). That is large enough that eight parts with
  // the default sizes split the text.
  const auto records = big_list(12'000);
  const std::string text = datasets_entry_json(7, records);
  ASSERT_GT(text.size(), 4u << 20);
  const auto streamed = stream(text, EntryStreamOptions{.max_parts = 8});
  ASSERT_TRUE(streamed.has_value());
  EXPECT_EQ(streamed->head.stored, 7u);
  EXPECT_EQ(streamed->records, records);
  EXPECT_GT(streamed->parts_used, 1u);

  // One bad record anywhere rejects the whole text.
  for (const std::size_t at : {std::size_t{0}, text.size() / 3, text.size() - 1000}) {
    SCOPED_TRACE(at);
    std::string broken = text;
    // Searching from 0, a third of the way in and near the end puts the broken record at the
    // front, the middle and the back of the text.
    const std::size_t title = broken.find("\"title\"", at);
    ASSERT_NE(title, std::string::npos);
    // Title is now an unknown member, so the record lacks its required title field.
    broken[title + 1] = 'T';  // "Title": the record has no title any more
    EXPECT_FALSE(stream(broken, EntryStreamOptions{.max_parts = 8}).has_value());
    // Dropping the last three bytes leaves the text unfinished.
    std::string truncated = text.substr(0, text.size() - 3);
    EXPECT_FALSE(stream(truncated, EntryStreamOptions{.max_parts = 8}).has_value());
  }
}

TEST(EntryStream, EmptyAndTinyTexts) {
  // None of these texts holds an envelope with a list, so each is refused even when parts may be
  // as small as one byte.
  for (const char* text : {"", " ", "{", "[", "null", "[]", "{}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(stream(text, MANY_PARTS).has_value());
  }
}

// Records in the common shape are read without the general parser; texts
// just outside that shape must still get the parser's verdict.
TEST(EntryStream, NearMissesOfThePlainRecordShapeGetTheParsersVerdict) {
  // Each member is inserted into a plain record between A and B. The numbers have a leading zero,
  // an exponent, a fraction, a value one past the largest accepted size, or a split minus sign.
  // The nulls are cut short or have trailing letters. Other members have spaces around the colon,
  // control or DEL bytes, bad, overlong or surrogate UTF-8 beside a valid é, or odd alias lists.
  // The last ones are a repeated title, an unknown member and a trailing comma.
  const std::string members[] = {
      R"("size_bytes":0)",
      R"("size_bytes":01)",
      R"("size_bytes":1e3)",
      R"("size_bytes":1.0)",
      R"("size_bytes":18446744073709551616)",
      R"("size_bytes":- 1)",
      R"("popularity":nul)",
      R"("popularity":nullx)",
      R"("description":null)",
      R"("description" : "d" )",
      "\"description\":\"a\x01b\"",
      "\"description\":\"a\x7f b\"",
      "\"description\":\"\xC3\x28\"",
      "\"description\":\"\xC0\xAF\"",
      "\"description\":\"\xED\xA0\x80\"",
      "\"description\":\"caf\xC3\xA9\"",
      R"("aliases":[])",
      R"("aliases":[ "a" , "b" ])",
      R"("aliases":["a",])",
      R"("aliases":[null])",
      R"("title":"again")",
      R"("other":1)",
      R"("description":"d",)",
  };
  for (const auto& member : members) {
    expect_same_verdict(envelope(A + R"(,{"title":"T","url":"u",)" + member + "}," + B));
  }
  // An empty record and a record with only a url probe the required fields on the same path.
  expect_same_verdict(envelope(A + ",{}," + B));
  expect_same_verdict(envelope(A + R"(,{"url":"u"},)" + B));
}

}  // namespace
}  // namespace vlk
