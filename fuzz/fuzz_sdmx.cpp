// Feeds arbitrary bytes to the SDMX-ML structure reader as a statistics
// agency's dataflow list, then, as the catalog download does, turns the
// dataflows into records by the landing rule of every SDMX agency in the
// registry.
//
// Checked: a second parse gives the same answer (libxml2 keeps state per
// thread); a refusal is a Shape "bad SDMX-ML: " in plain ASCII that quotes
// nothing; every dataflow has an id and a name, all its texts valid UTF-8,
// a Name or Description text trimmed and free of control and invisible
// format characters, a date as YYYY-MM-DD; every record has a title, an
// http address without white space or control characters, valid UTF-8 in
// every text, a description within the cut and the agency as publisher.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/dataset.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"
#include "sources/catalogs/sdmx.hpp"
#include "sources/catalogs/sdmx_reader.hpp"
#include "sources/registry.hpp"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool visible_and_trimmed(std::string_view text) {
  if (!vlk::is_valid_utf8(text) || vlk::trim_white_space(text).size() != text.size()) return false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = vlk::decode_utf8(text, pos);
    if (vlk::is_control(c) || vlk::is_invisible_format(c)) return false;
  }
  return true;
}

bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

void check_refusal(const vlk::FetchError& error) {
  check(error.kind() == vlk::FetchError::Kind::Shape);
  check(error.text().starts_with("bad SDMX-ML: "));
  for (const char ch : error.text()) check(ch >= 0x20 && ch <= 0x7E);
}

void check_dataflow(const vlk::SdmxDataflow& dataflow) {
  check(!dataflow.id.empty() && !dataflow.name.empty());
  check(vlk::is_valid_utf8(dataflow.id) && vlk::is_valid_utf8(dataflow.agency));
  // The id stands in for a missing name and is kept as written.
  if (dataflow.name != dataflow.id) check(visible_and_trimmed(dataflow.name));
  if (dataflow.description) check(visible_and_trimmed(*dataflow.description));
  if (dataflow.updated) check(is_date(*dataflow.updated));
}

bool has_space_or_control(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = vlk::decode_utf8(text, pos);
    if (vlk::is_white_space(c) || vlk::is_control(c)) return true;
  }
  return false;
}

void check_records(const std::vector<vlk::SdmxDataflow>& dataflows, const vlk::SdmxAgency& agency) {
  const std::vector<vlk::Dataset> records = vlk::dataflows_to_datasets(dataflows, agency);
  check(records.size() <= dataflows.size());
  for (const vlk::Dataset& record : records) {
    check(!record.title.empty() && vlk::is_valid_utf8(record.title));
    check(record.url.starts_with("http") && vlk::is_valid_utf8(record.url) && !has_space_or_control(record.url));
    if (record.description) {
      check(vlk::is_valid_utf8(*record.description));
      check(vlk::count_chars(*record.description) <= vlk::DESCRIPTION_MAX_CHARS + 3);
    }
    check(record.publisher == std::string(agency.publisher));
    if (record.updated) check(is_date(*record.updated));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto dataflows = vlk::parse_sdmx_structure(body);
  check(vlk::parse_sdmx_structure(body) == dataflows);
  if (!dataflows) {
    check_refusal(dataflows.error());
    return 0;
  }
  for (const vlk::SdmxDataflow& dataflow : *dataflows) check_dataflow(dataflow);
  for (const vlk::SourceSpec& row : vlk::SOURCE_REGISTRY)
    if (const auto* agency = std::get_if<const vlk::SdmxAgency*>(&row.kind)) check_records(*dataflows, **agency);
  return 0;
}
