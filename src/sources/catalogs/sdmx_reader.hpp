// Reads the dataflows out of an SDMX-ML 2.1 structure message.
//
// The XML goes through libxml2's pull reader with network access, DTD
// loading and entity substitution off, so a message can make it fetch or
// expand nothing. libxml2 decides what is well-formed; its fatal error ends
// the parse as Shape "bad SDMX-ML: …", described by the error's kind and
// place only, never by the message's own bytes.
//
// Elements are matched by local name (after the first ":"), exactly. Of each
// Dataflow the "id" and "agencyID" attributes, the Name and Description texts
// (the last English or untagged non-blank one wins, else the first in another
// language) and the date of a "LAST_UPDATE" annotation are kept. Texts are
// taken as the reader decodes them, CDATA sections included; a control or
// invisible format character in them (which a character reference may
// produce) becomes a space, and ill-formed UTF-8 becomes U+FFFD. A reference
// to an entity that the message's own DTD declares is not expanded and reads
// as one space, in texts and in attribute values alike.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/fetch_error.hpp"

namespace vlk {

struct SdmxDataflow {
  std::string id;      // never empty in a parsed dataflow
  std::string agency;  // empty when the attribute is missing
  std::string name;    // the id when no Name gave a text
  std::optional<std::string> description;
  std::optional<std::string> updated;  // YYYY-MM-DD

  bool operator==(const SdmxDataflow&) const = default;
};

// "DD/MM/YYYY" (anything from a third "/" on ignored; day 01..31, month
// 01..12, each exactly two ASCII digits, year exactly four) -> "YYYY-MM-DD".
// The text is trimmed first.
std::optional<std::string> last_update_date(std::string_view title);

// The dataflows in document order; an empty list is no error here.
std::expected<std::vector<SdmxDataflow>, FetchError> parse_sdmx_structure(std::string_view body);

}  // namespace vlk
