/*
 * Reads an SDMX-ML structure message with libxml2's pull reader and collects its dataflows. The
 * read loop forwards element starts and ends, text and entity references to DataflowCollector,
 * which never sees a libxml2 type. The collector opens a dataflow on each non-empty Dataflow
 * element, captures Name, Description and annotation texts inside it, prefers English text, and
 * turns a LAST_UPDATE annotation's title into a date. A per-reader error handler keeps the first
 * fatal error, which the parse reports as a Shape failure with a readable description and
 * position.
 */
#include "sources/catalogs/sdmx_reader.hpp"

#include <climits>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include "lib/text.hpp"
#include "lib/unicode.hpp"

namespace vlk {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Drops a namespace prefix: "structure:Dataflow" gives "Dataflow", and a name with no colon is
// returned whole.
std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool two_digits_within(std::string_view part, int low, int high) {
  if (part.size() != 2 || !is_ascii_digit(part[0]) || !is_ascii_digit(part[1])) return false;
  // For example, "07" checked against 1..31 gives 7 and passes, while "7" fails on length and "7a"
  // fails on digits.
  const int value = (part[0] - '0') * 10 + (part[1] - '0');
  return value >= low && value <= high;
}

bool four_digits(std::string_view part) {
  if (part.size() != 4) return false;
  for (char c : part)
    if (!is_ascii_digit(c)) return false;
  return true;
}

// Appends `text` with every control and invisible format character turned
// into a space. Ill-formed UTF-8 becomes U+FFFD: libxml2's pull reader lets
// an overlong form through inside a CDATA section.
void append_visible(std::string_view text, std::string& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // decode_utf8 advances pos past each character it reads, so the loop ends once the whole text
    // is consumed.
    const char32_t c = decode_utf8(text, pos);
    append_utf8(out, is_control(c) || is_invisible_format(c) ? U' ' : c);
  }
}

// Which element's text is being buffered at the moment; only one capture is open at a time.
enum class Capture : unsigned char { Name, Description, AnnotationTitle, AnnotationType };

std::optional<Capture> capture_kind(std::string_view local) {
  if (local == "Name") return Capture::Name;
  if (local == "Description") return Capture::Description;
  if (local == "AnnotationTitle") return Capture::AnnotationTitle;
  if (local == "AnnotationType") return Capture::AnnotationType;
  return std::nullopt;
}

struct Attribute {
  std::string_view local;
  std::string_view value;
};

// What the parse does with the reader's events; knows nothing of libxml2.
class DataflowCollector {
 public:
  template <typename AttributeWalk>
  void start_element(std::string_view local, AttributeWalk&& walk_attributes) {
    if (local == "Dataflow") {
      // A new Dataflow replaces any unfinished one. Its id and agency come from the first
      // attribute of each name, and the walk stops as soon as both are found.
      current_.emplace();
      bool has_id = false;
      bool has_agency = false;
      walk_attributes([&](const Attribute& attribute) {
        if (!has_id && attribute.local == "id") {
          current_->id = attribute.value;
          has_id = true;
        } else if (!has_agency && attribute.local == "agencyID") {
          current_->agency = attribute.value;
          has_agency = true;
        }
        return !(has_id && has_agency);
      });
      return;
    }
    const auto kind = capture_kind(local);
    // Text is captured only inside an open dataflow, so a Name elsewhere, such as one in another
    // structure, is ignored.
    if (!kind || !current_) return;
    // A text with no lang attribute counts as English, and only the first lang attribute decides.
    bool english = true;
    walk_attributes([&](const Attribute& attribute) {
      if (attribute.local != "lang") return true;
      english = attribute.value == "en";
      return false;
    });
    capture_ = kind;
    capture_english_ = english;
    // Starting a capture clears the buffer, so white space or text that came before the element
    // never leaks into it.
    buffer_.clear();
  }

  void text(std::string_view decoded) {
    if (capture_) append_visible(decoded, buffer_);
  }

  void entity_reference() {
    // An entity reference stands as one space in captured text, the same way attribute_value
    // treats it.
    if (capture_) buffer_.push_back(' ');
  }

  void end_element(std::string_view local) {
    // The end of any capture element closes whichever capture is open.
    if (capture_kind(local)) {
      end_capture();
      return;
    }
    if (local == "Annotation") {
      // The title is forgotten when its annotation ends, so a LAST_UPDATE type can only pair with
      // a title from the same annotation.
      annotation_title_.clear();
    } else if (local == "Dataflow" && current_) {
      SdmxDataflow dataflow = std::move(*current_);
      current_.reset();
      // A dataflow with no id is dropped, and one with no name takes its id as the name.
      if (dataflow.id.empty()) return;
      if (dataflow.name.empty()) dataflow.name = dataflow.id;
      dataflows_.push_back(std::move(dataflow));
    }
  }

  std::vector<SdmxDataflow> take() { return std::move(dataflows_); }

 private:
  void end_capture() {
    const auto kind = capture_;
    capture_.reset();
    // A capture whose dataflow is no longer open is discarded.
    if (!kind || !current_) return;
    switch (*kind) {
      case Capture::Name:
        choose_text(current_->name, capture_english_);
        break;
      case Capture::Description:
        // The description becomes present as soon as any Description element closes, even one
        // whose text is blank, which then leaves it empty.
        if (!current_->description) current_->description.emplace();
        choose_text(*current_->description, capture_english_);
        break;
      case Capture::AnnotationTitle:
        annotation_title_ = std::move(buffer_);
        break;
      case Capture::AnnotationType:
        // Inside an annotation, the type must come after the title, because the date is read from
        // the title held at this moment. A LAST_UPDATE with no parsable title sets updated to
        // nothing, overwriting any earlier date.
        if (trim_white_space(buffer_) == "LAST_UPDATE") current_->updated = last_update_date(annotation_title_);
        break;
    }
    buffer_.clear();
  }

  // An English (or untagged) text replaces; another language only fills an
  // empty field.
  void choose_text(std::string& field, bool english) {
    const std::string_view trimmed = trim_white_space(buffer_);
    if (trimmed.empty()) return;
    // For example, a French Name and then an English one: the French fills the empty field and the
    // English replaces it; in the other order, the French is ignored.
    if (english || field.empty()) field = std::string(trimmed);
  }

  std::vector<SdmxDataflow> dataflows_;
  std::optional<SdmxDataflow> current_;
  std::optional<Capture> capture_;
  bool capture_english_ = true;
  std::string buffer_;
  std::string annotation_title_;
};

// Maps libxml2 error codes to short phrases; an unlisted code gives an empty view, which
// fault_text replaces with the code number.
std::string_view fault_description(int code) {
  switch (code) {
    case XML_ERR_DOCUMENT_EMPTY: return "the document is empty";
    case XML_ERR_DOCUMENT_START:
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT: return "content outside the root element";
    case XML_ERR_TAG_NAME_MISMATCH: return "an end tag does not match its start tag";
    case XML_ERR_TAG_NOT_FINISHED: return "an element is not closed";
    case XML_ERR_LTSLASH_REQUIRED: return "an end tag is missing";
    case XML_ERR_GT_REQUIRED: return "a tag is not closed with >";
    case XML_ERR_NAME_REQUIRED: return "a name is missing";
    case XML_ERR_ENTITYREF_SEMICOL_MISSING: return "a reference does not end with ;";
    case XML_ERR_UNDECLARED_ENTITY: return "a reference names an undeclared entity";
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF: return "a character reference is not valid";
    case XML_ERR_INVALID_CHAR: return "a character is not allowed in XML";
    case XML_ERR_INVALID_ENCODING: return "the text is not in its declared encoding";
    case XML_ERR_UNSUPPORTED_ENCODING: return "the encoding is not supported";
    case XML_ERR_LT_IN_ATTRIBUTE: return "an attribute value holds <";
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    case XML_ERR_EQUAL_REQUIRED: return "an attribute is malformed";
    case XML_ERR_ATTRIBUTE_REDEFINED: return "an attribute is given twice";
    case XML_ERR_COMMENT_NOT_FINISHED: return "a comment is not closed";
    case XML_ERR_CDATA_NOT_FINISHED: return "a CDATA section is not closed";
    case XML_ERR_ENTITY_LOOP: return "an entity refers to itself";
    case XML_ERR_NO_MEMORY: return "out of memory";
    default: return {};
  }
}

struct ReaderFault {
  bool seen = false;
  int code = 0;
  int line = 0;
  int column = 0;
};

// The structured error handler of one reader; arg is that reader's ReaderFault.
void record_fault(void* arg, xmlErrorPtr error) {
  auto* fault = static_cast<ReaderFault*>(arg);
  // The first fatal error is the one that stopped the reader; namespace and
  // validity complaints are not faults of well-formedness.
  if (error == nullptr || error->level < XML_ERR_FATAL || fault->seen) return;
  *fault = ReaderFault{true, error->code, error->line, error->int2};
}

void ignore_generic_error(void*, const char*, ...) {}

std::string fault_text(const ReaderFault& fault) {
  // No recorded fault means the reader stopped without reporting a fatal error, so there is no
  // code or position to show.
  if (!fault.seen) return "the XML reader stopped";
  std::string what(fault_description(fault.code));
  if (what.empty()) what = fmt::format("XML error {}", fault.code);
  if (fault.line > 0 && fault.column > 0) return fmt::format("{} at line {}, column {}", what, fault.line, fault.column);
  if (fault.line > 0) return fmt::format("{} at line {}", what, fault.line);
  return what;
}

FetchError bad_message(const ReaderFault& fault) {
  return FetchError::shape(sanitize_string(fmt::format("bad SDMX-ML: {}", fault_text(fault))));
}

struct ReaderFree {
  // The deleter lets the handle free the reader on every return path of the parse.
  void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
using ReaderHandle = std::unique_ptr<xmlTextReader, ReaderFree>;

std::string_view view(const xmlChar* text) {
  // libxml2 gives null for an absent string; turning it into an empty view lets callers compare
  // without checking for null.
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// The value of the attribute the reader is on, each reference to a declared
// entity read as one space, as in element text. The reader's own value of an
// attribute expands such references in full: a few bytes naming one large
// entity would become megabytes, for every attribute that names it.
std::string attribute_value(xmlTextReaderPtr reader) {
  const xmlNode* attribute = xmlTextReaderCurrentNode(reader);
  // A namespace declaration's value is its address, never expanded.
  if (attribute == nullptr || attribute->type != XML_ATTRIBUTE_NODE)
    return std::string(view(xmlTextReaderConstValue(reader)));
  std::string value;
  // Only text and entity-reference children count, so a value such as `a&big;b` reads as "a b"
  // whatever the entity holds.
  for (const xmlNode* part = attribute->children; part != nullptr; part = part->next) {
    if (part->type == XML_ENTITY_REF_NODE)
      value.push_back(' ');
    else if (part->type == XML_TEXT_NODE)
      value.append(view(part->content));
  }
  return value;
}

// Calls `visit` with each attribute of the reader's current element until it
// returns false; the reader is back on the element afterwards.
template <typename Visit>
void walk_attributes(xmlTextReaderPtr reader, Visit&& visit) {
  // Anything other than 1, meaning no attributes or an error, skips the walk entirely.
  if (xmlTextReaderHasAttributes(reader) != 1) return;
  while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
    // The Attribute holds views, its value into this local string and its name into the reader's
    // storage, so neither may be kept past this iteration.
    const std::string value = attribute_value(reader);
    const Attribute attribute{local_name(view(xmlTextReaderConstName(reader))), value};
    if (!visit(attribute)) break;
  }
  // Returning to the element means the next read continues from the element and not from its last
  // attribute.
  xmlTextReaderMoveToElement(reader);
}

// No network, no DTD loading, no entity substitution; errors come only to
// the handler set on each reader.
constexpr int READER_OPTIONS = XML_PARSE_NONET;

}  // namespace

// Reads a day/month/year title as an ISO date: " 05/03/2021 " gives "2021-03-05", anything after a
// third slash is ignored, and a one-digit day such as "5/03/2021" gives nothing.
std::optional<std::string> last_update_date(std::string_view title) {
  const std::string_view text = trim_white_space(title);
  const std::size_t first = text.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::size_t third = text.find('/', second + 1);
  const std::string_view day = text.substr(0, first);
  const std::string_view month = text.substr(first + 1, second - first - 1);
  const std::string_view year =
      third == std::string_view::npos ? text.substr(second + 1) : text.substr(second + 1, third - second - 1);
  if (!two_digits_within(day, 1, 31) || !two_digits_within(month, 1, 12) || !four_digits(year)) return std::nullopt;
  return fmt::format("{}-{}-{}", year, month, day);
}

std::expected<std::vector<SdmxDataflow>, FetchError> parse_sdmx_structure(std::string_view body) {
  // The parser is initialised once per process, before the first reader of any thread.
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  // libxml2 keeps its error hooks per thread; none of its complaints may
  // reach our stderr.
  xmlSetGenericErrorFunc(nullptr, ignore_generic_error);
  // Clearing the thread's structured handler leaves the per-reader handler set below as the only
  // place errors go.
  xmlSetStructuredErrorFunc(nullptr, nullptr);

  ReaderFault fault;
  if (body.empty()) return std::unexpected(bad_message(ReaderFault{true, XML_ERR_DOCUMENT_EMPTY, 1, 1}));
  // xmlReaderForMemory takes an int size, so a larger body is refused with the generic "reader
  // stopped" text before the cast could overflow.
  if (body.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(bad_message(fault));
  ReaderHandle reader(
      xmlReaderForMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr, READER_OPTIONS));
  if (!reader) return std::unexpected(bad_message(fault));
  // The handler writes into fault on this frame; the reader, declared after fault, is destroyed
  // first, so the handler never outlives fault.
  xmlTextReaderSetStructuredErrorHandler(reader.get(), record_fault, &fault);

  DataflowCollector collector;
  int status = 0;
  // xmlTextReaderRead gives 1 for each node, 0 at the end of the document and -1 on error.
  while ((status = xmlTextReaderRead(reader.get())) == 1) {
    xmlTextReaderPtr r = reader.get();
    switch (xmlTextReaderNodeType(r)) {
      case XML_READER_TYPE_ELEMENT: {
        // An empty-element tag opens nothing, a Dataflow included.
        if (xmlTextReaderIsEmptyElement(r) == 1) break;
        // The collector receives a walker wrapping walk_attributes, so it reads attributes without
        // seeing any libxml2 type.
        collector.start_element(local_name(view(xmlTextReaderConstName(r))),
                                [r](auto&& visit) { walk_attributes(r, visit); });
        break;
      }
      case XML_READER_TYPE_END_ELEMENT:
        collector.end_element(local_name(view(xmlTextReaderConstName(r))));
        break;
      // White-space nodes are forwarded too, so spaces between the parts of a text survive;
      // choose_text trims only the ends.
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        collector.text(view(xmlTextReaderConstValue(r)));
        break;
      // With substitution off, entity references arrive as their own nodes, and each one becomes a
      // single space.
      case XML_READER_TYPE_ENTITY_REFERENCE:
        collector.entity_reference();
        break;
      default:
        break;
    }
  }
  // A recorded fatal error fails the parse even if the loop ended with 0, and every dataflow
  // collected so far is dropped.
  if (status < 0 || fault.seen) return std::unexpected(bad_message(fault));
  return collector.take();
}

}  // namespace vlk
