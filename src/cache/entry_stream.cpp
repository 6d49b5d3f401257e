#include "cache/entry_stream.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "lib/json_limits.hpp"
#include "lib/json_type_text.hpp"
#include "lib/unicode.hpp"

namespace vlk {
namespace {

using json = nlohmann::json;

// ------------------------------------------------------------ event handler

enum class ValueType : std::uint8_t { Null, Boolean, SignedInteger, Unsigned, Float, String, Object, Array };

JsonKind json_kind(ValueType type) {
  switch (type) {
    case ValueType::Null: return JsonKind::Null;
    case ValueType::Boolean: return JsonKind::Boolean;
    case ValueType::SignedInteger:
    case ValueType::Unsigned: return JsonKind::Integer;
    case ValueType::Float: return JsonKind::Float;
    case ValueType::String: return JsonKind::String;
    case ValueType::Object: return JsonKind::Map;
    case ValueType::Array: return JsonKind::Sequence;
  }
  return JsonKind::Other;
}

enum class FrameKind : std::uint8_t { EnvelopeObject, EnvelopeArray, List, Record, Aliases, Skip };

enum class Slot : std::uint8_t {
  Stored,
  Version,
  Value,
  Title,
  Url,
  Description,
  Publisher,
  Doi,
  License,
  Updated,
  SizeBytes,
  Popularity,
  AliasList,
  Ignored,
};

Slot envelope_slot(std::string_view name) {
  if (name == "stored") return Slot::Stored;
  if (name == "version") return Slot::Version;
  if (name == "value") return Slot::Value;
  return Slot::Ignored;
}

Slot record_slot(std::string_view name) {
  switch (name.size()) {
    case 3:
      if (name == "url") return Slot::Url;
      if (name == "doi") return Slot::Doi;
      break;
    case 5:
      if (name == "title") return Slot::Title;
      break;
    case 7:
      if (name == "license") return Slot::License;
      if (name == "updated") return Slot::Updated;
      if (name == "aliases") return Slot::AliasList;
      break;
    case 9:
      if (name == "publisher") return Slot::Publisher;
      break;
    case 10:
      if (name == "size_bytes") return Slot::SizeBytes;
      if (name == "popularity") return Slot::Popularity;
      break;
    case 11:
      if (name == "description") return Slot::Description;
      break;
    default:
      break;
  }
  return Slot::Ignored;
}

struct Frame {
  explicit Frame(FrameKind kind_in) : kind(kind_in) {}
  FrameKind kind;
  std::uint64_t elements = 0;  // arrays: values seen so far
  // Object frames: the member names seen, to refuse one given twice. Record
  // frames keep their known fields in a bit mask and check nothing else; what
  // an unknown record member holds is skipped unchecked, so a later version
  // may add members of any shape without losing the cache.
  std::unique_ptr<std::unordered_set<std::string>> names;
  bool checks_names = true;

  bool add_name(const std::string& name) {
    if (!names) names = std::make_unique<std::unordered_set<std::string>>();
    return names->insert(name).second;
  }
};

// Builds records from parser events. In envelope mode it reads a whole
// envelope; in list mode an array that stands for a run of the value list
// (the envelope around it is taken as already open).
class EntryHandler {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  // Envelope: a whole envelope. Record: one element of the value list,
  // read on its own (the envelope and the list around it taken as open).
  enum class Mode : std::uint8_t { Envelope, Record };

  EntryHandler(Mode mode, const DatasetSink* sink, std::size_t part) : mode_(mode), sink_(sink), part_(part) {}


  void set_next_index(std::uint64_t index) { next_index_ = index; }

  bool null() { return scalar(ValueType::Null); }
  bool boolean(bool) { return scalar(ValueType::Boolean); }
  bool number_integer(number_integer_t value) {
    signed_value_ = value;
    return scalar(ValueType::SignedInteger);
  }
  bool number_unsigned(number_unsigned_t value) {
    unsigned_value_ = value;
    return scalar(ValueType::Unsigned);
  }
  bool number_float(number_float_t, const string_t&) { return scalar(ValueType::Float); }
  bool string(string_t& value) {
    string_value_ = &value;
    return scalar(ValueType::String);
  }
  bool binary(binary_t&) { return fail("invalid type: binary value"); }

  bool start_object(std::size_t) { return open(ValueType::Object); }
  bool start_array(std::size_t) { return open(ValueType::Array); }

  bool key(string_t& name) {
    Frame& frame = stack_.back();
    switch (frame.kind) {
      case FrameKind::EnvelopeObject:
        if (!frame.add_name(name)) return duplicate();
        pending_ = envelope_slot(name);
        return true;
      case FrameKind::Record: {
        pending_ = record_slot(name);
        if (pending_ == Slot::Ignored) return true;
        const std::uint32_t bit = 1u << static_cast<unsigned>(pending_);
        if ((fields_seen_ & bit) != 0) return duplicate();
        fields_seen_ |= bit;
        return true;
      }
      default:
        pending_ = Slot::Ignored;
        return !frame.checks_names || frame.add_name(name) || duplicate();
    }
  }

  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    if (error_.empty()) error_ = fmt::format("not well-formed JSON near byte {}", position);
    return false;
  }

  const std::string& error() const { return error_; }
  std::uint64_t stored() const { return stored_; }
  std::string& version() { return version_; }
  bool envelope_complete() const { return envelope_done_; }
  std::uint64_t records() const { return records_; }

 private:
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool duplicate() { return fail(duplicate_member_refusal()); }
  bool wrong_type(ValueType type, std::string_view expected) {
    return fail(invalid_type_text(json_kind(type), expected));
  }

  // The slot the next value fills, from the innermost open container.
  Slot value_slot() {
    if (stack_.empty()) return Slot::Ignored;
    Frame& frame = stack_.back();
    switch (frame.kind) {
      case FrameKind::EnvelopeArray: {
        const std::uint64_t position = frame.elements++;
        if (position == 0) return Slot::Stored;
        if (position == 1) return Slot::Version;
        if (position == 2) return Slot::Value;
        return Slot::Ignored;
      }
      case FrameKind::List:
      case FrameKind::Aliases:
      case FrameKind::Skip:
        ++frame.elements;
        return Slot::Ignored;
      case FrameKind::EnvelopeObject:
      case FrameKind::Record:
        return pending_;
    }
    return Slot::Ignored;
  }

  // Checks a value against its place; for a container, says which frame it opens.
  bool place(ValueType type, FrameKind& opens) {
    opens = FrameKind::Skip;
    if (stack_.empty() && mode_ == Mode::Record) {
      if (type != ValueType::Object) return wrong_type(type, "struct Dataset");
      opens = FrameKind::Record;
      return true;
    }
    if (stack_.empty()) {
      if (type != ValueType::Object && type != ValueType::Array) return wrong_type(type, "struct Entry");
      opens = type == ValueType::Object ? FrameKind::EnvelopeObject : FrameKind::EnvelopeArray;
      return true;
    }
    const FrameKind container = stack_.back().kind;
    if (container == FrameKind::EnvelopeArray && stack_.back().elements >= 3)
      return fail("invalid length, expected struct Entry with 3 elements");
    if (container == FrameKind::List) {
      if (type != ValueType::Object) return wrong_type(type, "struct Dataset");
      opens = FrameKind::Record;
      ++stack_.back().elements;
      return true;
    }
    if (container == FrameKind::Aliases) {
      ++stack_.back().elements;
      if (type != ValueType::String) return wrong_type(type, "a string");
      aliases_.push_back(std::move(*string_value_));
      return true;
    }
    switch (value_slot()) {
      case Slot::Stored:
        if (type != ValueType::Unsigned) return wrong_type(type, "u64");
        stored_ = unsigned_value_;
        has_stored_ = true;
        return true;
      case Slot::Version:
        if (type != ValueType::String) return wrong_type(type, "a string");
        version_ = std::move(*string_value_);
        return true;
      case Slot::Value:
        if (type != ValueType::Array) return wrong_type(type, "a sequence");
        has_value_ = true;
        opens = FrameKind::List;
        return true;
      case Slot::Title:
        return take_text(type, record_.title);
      case Slot::Url:
        return take_text(type, record_.url);
      case Slot::Description:
        return take_optional_text(type, record_.description);
      case Slot::Publisher:
        return take_optional_text(type, record_.publisher);
      case Slot::Doi:
        return take_optional_text(type, record_.doi);
      case Slot::License:
        return take_optional_text(type, record_.license);
      case Slot::Updated:
        return take_optional_text(type, record_.updated);
      case Slot::SizeBytes:
        return take_optional_u64(type, record_.size_bytes);
      case Slot::Popularity:
        return take_optional_u64(type, record_.popularity);
      case Slot::AliasList:
        if (type != ValueType::Array) return wrong_type(type, "a sequence");
        aliases_.clear();
        opens = FrameKind::Aliases;
        return true;
      case Slot::Ignored:
        return true;
    }
    return true;
  }

  bool take_text(ValueType type, std::string& field) {
    if (type != ValueType::String) return wrong_type(type, "a string");
    field = std::move(*string_value_);
    return true;
  }
  bool take_optional_text(ValueType type, std::optional<std::string>& field) {
    if (type == ValueType::Null) {
      field.reset();
      return true;
    }
    if (type != ValueType::String) return wrong_type(type, "a string");
    field = std::move(*string_value_);
    return true;
  }
  bool take_optional_u64(ValueType type, std::optional<std::uint64_t>& field) {
    switch (type) {
      case ValueType::Null:
        field.reset();
        return true;
      case ValueType::Unsigned:
        field = unsigned_value_;
        return true;
      case ValueType::SignedInteger:
        if (signed_value_ < 0) return fail("invalid value: negative integer, expected u64");
        field = static_cast<std::uint64_t>(signed_value_);
        return true;
      default:
        return wrong_type(type, "u64");
    }
  }

  bool scalar(ValueType type) {
    FrameKind ignored;
    return place(type, ignored);
  }

  bool open(ValueType type) {
    FrameKind opens;
    if (!place(type, opens)) return false;
    if (stack_.size() + base_depth() >= JSON_MAX_DEPTH) return fail(too_deep_refusal());
    if (opens == FrameKind::Record) {
      record_ = Dataset{};
      fields_seen_ = 0;
    }
    const bool checks_names = stack_.empty() || (stack_.back().kind != FrameKind::Record && stack_.back().checks_names);
    stack_.emplace_back(opens);
    stack_.back().checks_names = checks_names;
    return true;
  }

  bool close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    switch (frame.kind) {
      case FrameKind::Record:
        return finish_record();
      case FrameKind::Aliases:
        record_.aliases = std::move(aliases_);
        aliases_.clear();
        return true;
      case FrameKind::EnvelopeObject:
        if (!has_stored_) return fail("missing field `stored`");
        if (!has_value_) return fail("missing field `value`");
        envelope_done_ = true;
        return true;
      case FrameKind::EnvelopeArray:
        if (frame.elements != 3) return fail("invalid length, expected struct Entry with 3 elements");
        envelope_done_ = true;
        return true;
      default:
        return true;
    }
  }

  bool finish_record() {
    constexpr std::uint32_t TITLE = 1u << static_cast<unsigned>(Slot::Title);
    constexpr std::uint32_t URL = 1u << static_cast<unsigned>(Slot::Url);
    if ((fields_seen_ & TITLE) == 0) return fail("missing field `title`");
    if ((fields_seen_ & URL) == 0) return fail("missing field `url`");
    ++records_;
    if (sink_ != nullptr) (*sink_)(part_, next_index_, std::move(record_));
    ++next_index_;
    return true;
  }

  // The open containers around the text: the envelope and its list for a record.
  std::size_t base_depth() const { return mode_ == Mode::Record ? 2 : 0; }

  Mode mode_;
  const DatasetSink* sink_;
  std::size_t part_;
  std::vector<Frame> stack_;
  Slot pending_ = Slot::Ignored;
  std::string error_;

  std::int64_t signed_value_ = 0;
  std::uint64_t unsigned_value_ = 0;
  std::string* string_value_ = nullptr;

  bool has_stored_ = false;
  bool has_value_ = false;
  bool envelope_done_ = false;
  std::uint64_t stored_ = 0;
  std::string version_;

  Dataset record_;
  std::uint32_t fields_seen_ = 0;
  std::vector<std::string> aliases_;
  std::uint64_t records_ = 0;
  std::uint64_t next_index_ = 0;
};

bool sax_run(const char* begin, const char* end, EntryHandler& handler) {
  try {
    return json::sax_parse(begin, end, &handler, json::input_format_t::json, true);
  } catch (const std::exception&) {
    return false;
  }
}

std::expected<DatasetsEntryHead, std::string> read_sequentially(std::string_view text, const DatasetSink* sink) {
  EntryHandler handler(EntryHandler::Mode::Envelope, sink, 0);
  if (!sax_run(text.data(), text.data() + text.size(), handler) || !handler.envelope_complete()) {
    return std::unexpected(handler.error().empty() ? std::string("invalid JSON") : handler.error());
  }
  return DatasetsEntryHead{handler.stored(), std::move(handler.version()), handler.records()};
}

// ------------------------------------------------------------ layout scan
//
// Finds where the records of the value list begin and end without checking
// anything: every piece it cuts out is parsed strictly afterwards, so a text
// that is not well-formed is rejected whatever the scan made of it. Anything
// unexpected gives up (the whole text is then read in one part).

constexpr std::size_t NONE = std::string_view::npos;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && is_json_space(text[i])) ++i;
  return i;
}

// `i` is at an opening quote; the position after the closing one.
std::size_t skip_string(std::string_view text, std::size_t i) {
  const char* data = text.data();
  std::size_t from = i + 1;
  for (;;) {
    const void* quote = std::memchr(data + from, '"', text.size() - from);
    if (quote == nullptr) return NONE;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
    std::size_t backslashes = 0;
    while (at - backslashes > i + 1 && data[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at + 1;
    from = at + 1;
  }
}

std::size_t skip_value(std::string_view text, std::size_t i) {
  if (i >= text.size()) return NONE;
  const char first = text[i];
  if (first == '"') return skip_string(text, i);
  if (first == '{' || first == '[') {
    std::size_t depth = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        i = skip_string(text, i);
        if (i == NONE) return NONE;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return NONE;
  }
  const std::size_t start = i;
  while (i < text.size() && !is_json_space(text[i]) && std::strchr(",]}:{[\"", text[i]) == nullptr) ++i;
  return i == start ? NONE : i;
}

struct ListLayout {
  std::size_t list_begin = 0;  // the "["
  std::size_t list_end = 0;    // after the "]"
  std::vector<std::pair<std::size_t, std::size_t>> elements;
};

bool scan_list(std::string_view text, std::size_t i, ListLayout& layout) {
  layout.list_begin = i;
  i = skip_space(text, i + 1);
  if (i < text.size() && text[i] == ']') {
    layout.list_end = i + 1;
    return true;
  }
  for (;;) {
    const std::size_t end = skip_value(text, i);
    if (end == NONE) return false;
    layout.elements.emplace_back(i, end);
    i = skip_space(text, end);
    if (i >= text.size()) return false;
    if (text[i] == ']') {
      layout.list_end = i + 1;
      return true;
    }
    if (text[i] != ',') return false;
    i = skip_space(text, i + 1);
  }
}

std::optional<ListLayout> scan_object_form(std::string_view text, std::size_t i) {
  ListLayout layout;
  bool found = false;
  i = skip_space(text, i + 1);
  for (;;) {
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const std::size_t name_end = skip_string(text, i);
    if (name_end == NONE) return std::nullopt;
    const std::string_view name = text.substr(i + 1, name_end - i - 2);
    // A name written with escapes is left to the one-part reading.
    if (name.find('\\') != std::string_view::npos) return std::nullopt;
    i = skip_space(text, name_end);
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    i = skip_space(text, i + 1);
    if (name == "value") {
      if (found || i >= text.size() || text[i] != '[' || !scan_list(text, i, layout)) return std::nullopt;
      found = true;
      i = layout.list_end;
    } else {
      i = skip_value(text, i);
      if (i == NONE) return std::nullopt;
    }
    i = skip_space(text, i);
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '}') break;
    if (text[i] != ',') return std::nullopt;
    i = skip_space(text, i + 1);
  }
  if (!found) return std::nullopt;
  return layout;
}

std::optional<ListLayout> scan_array_form(std::string_view text, std::size_t i) {
  ListLayout layout;
  i = skip_space(text, i + 1);
  for (int position = 0; position < 2; ++position) {
    i = skip_value(text, i);
    if (i == NONE) return std::nullopt;
    i = skip_space(text, i);
    if (i >= text.size() || text[i] != ',') return std::nullopt;
    i = skip_space(text, i + 1);
  }
  if (i >= text.size() || text[i] != '[' || !scan_list(text, i, layout)) return std::nullopt;
  return layout;
}

std::optional<ListLayout> scan_layout(std::string_view text) {
  const std::size_t i = skip_space(text, 0);
  if (i >= text.size()) return std::nullopt;
  if (text[i] == '{') return scan_object_form(text, i);
  if (text[i] == '[') return scan_array_form(text, i);
  return std::nullopt;
}

// ------------------------------------------------------------ plain records
//
// Most records are an object of known members holding plain strings (no
// escapes), whole numbers, null or a list of plain strings. Such a record is
// read here in one pass, each string taken whole. This pass accepts only
// text that is valid JSON and means the same as the parser would read it;
// on anything else (escapes, unknown or repeated members, other types,
// numbers other than plain digits) it gives up and the record goes to the
// parser, which decides and words any error.

class PlainRecordReader {
 public:
  explicit PlainRecordReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool read(Dataset& record) {
    std::uint32_t seen = 0;
    skip_space();
    if (!take('{')) return false;
    skip_space();
    if (at_ < end_ && *at_ == '}') return false;  // no title: the parser words it
    for (;;) {
      std::string_view name;
      if (!plain_string(name)) return false;
      const Slot slot = record_slot(name);
      if (slot == Slot::Ignored) return false;
      const std::uint32_t bit = 1u << static_cast<unsigned>(slot);
      if ((seen & bit) != 0) return false;
      seen |= bit;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      if (!value(slot, record)) return false;
      skip_space();
      if (take(',')) {
        skip_space();
        continue;
      }
      if (!take('}')) return false;
      break;
    }
    skip_space();
    constexpr std::uint32_t REQUIRED = (1u << static_cast<unsigned>(Slot::Title)) | (1u << static_cast<unsigned>(Slot::Url));
    return at_ == end_ && (seen & REQUIRED) == REQUIRED;
  }

 private:
  void skip_space() {
    while (at_ < end_ && is_space(*at_)) ++at_;
  }
  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  bool take(char c) {
    if (at_ >= end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // A string without escapes and control characters, valid UTF-8.
  bool plain_string(std::string_view& out) {
    if (!take('"')) return false;
    const char* start = at_;
    bool ascii = true;
    while (at_ < end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') break;
      if (c == '\\' || c < 0x20) return false;
      if (c >= 0x80) ascii = false;
      ++at_;
    }
    if (at_ >= end_) return false;
    out = std::string_view(start, static_cast<std::size_t>(at_ - start));
    ++at_;
    return ascii || is_valid_utf8(out);
  }

  bool is_null() {
    if (end_ - at_ < 4 || std::memcmp(at_, "null", 4) != 0) return false;
    at_ += 4;
    return true;
  }

  // Digits without sign, fraction or exponent that fit in 64 bits.
  bool plain_u64(std::uint64_t& out) {
    const char* start = at_;
    std::uint64_t number = 0;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9') {
      const auto digit = static_cast<std::uint64_t>(*at_ - '0');
      if (number > (UINT64_MAX - digit) / 10) return false;
      number = number * 10 + digit;
      ++at_;
    }
    if (at_ == start || (*start == '0' && at_ - start > 1)) return false;
    if (at_ < end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
    out = number;
    return true;
  }

  bool text(std::string& field) {
    std::string_view view;
    if (!plain_string(view)) return false;
    field.assign(view);
    return true;
  }
  bool optional_text(std::optional<std::string>& field) {
    if (is_null()) return true;
    std::string_view view;
    if (!plain_string(view)) return false;
    field.emplace(view);
    return true;
  }
  bool optional_u64(std::optional<std::uint64_t>& field) {
    if (is_null()) return true;
    std::uint64_t number = 0;
    if (!plain_u64(number)) return false;
    field = number;
    return true;
  }
  bool aliases(std::vector<std::string>& list) {
    if (!take('[')) return false;
    skip_space();
    if (take(']')) return true;
    for (;;) {
      std::string_view view;
      if (!plain_string(view)) return false;
      list.emplace_back(view);
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
      skip_space();
    }
  }

  bool value(Slot slot, Dataset& record) {
    switch (slot) {
      case Slot::Title: return text(record.title);
      case Slot::Url: return text(record.url);
      case Slot::Description: return optional_text(record.description);
      case Slot::Publisher: return optional_text(record.publisher);
      case Slot::Doi: return optional_text(record.doi);
      case Slot::License: return optional_text(record.license);
      case Slot::Updated: return optional_text(record.updated);
      case Slot::SizeBytes: return optional_u64(record.size_bytes);
      case Slot::Popularity: return optional_u64(record.popularity);
      case Slot::AliasList: return aliases(record.aliases);
      default: return false;
    }
  }

  const char* at_;
  const char* end_;
};

// ------------------------------------------------------------ reading in parts

struct Part {
  std::size_t first = 0;  // element range [first, last)
  std::size_t last = 0;
};

std::vector<Part> split_parts(const ListLayout& layout, std::size_t parts) {
  const auto& elements = layout.elements;
  const std::size_t bytes = layout.list_end - layout.list_begin;
  std::vector<Part> result;
  std::size_t first = 0;
  for (std::size_t p = 1; p <= parts && first < elements.size(); ++p) {
    const std::size_t boundary = layout.list_begin + bytes / parts * p;
    std::size_t last = first + 1;
    if (p == parts) {
      last = elements.size();
    } else {
      while (last < elements.size() && elements[last].first < boundary) ++last;
    }
    result.push_back(Part{first, last});
    first = last;
  }
  if (first < elements.size()) result.back().last = elements.size();
  return result;
}

// Each record is parsed straight from the text, on its own: the scan has
// found where it begins and ends, the parser checks that exactly one value
// stands there, and the scan has seen only white space and one comma between
// neighbours. Valid records joined that way into a valid envelope skeleton
// make a valid text.
std::optional<std::string> read_part(std::string_view text, const ListLayout& layout, const Part& part,
                                     std::size_t part_number, const DatasetSink& sink) {
  EntryHandler handler(EntryHandler::Mode::Record, &sink, part_number);
  std::uint64_t plain_records = 0;
  for (std::size_t element = part.first; element < part.last; ++element) {
    const auto [begin, end] = layout.elements[element];
    if (Dataset record; PlainRecordReader(text.substr(begin, end - begin)).read(record)) {
      sink(part_number, element, std::move(record));
      ++plain_records;
      continue;
    }
    handler.set_next_index(element);
    if (!sax_run(text.data() + begin, text.data() + end, handler))
      return handler.error().empty() ? std::string("invalid JSON") : handler.error();
  }
  // The scan and the parser agree on every well-formed text; anything else
  // is not one.
  if (plain_records + handler.records() != part.last - part.first) return std::string("records out of place");
  return std::nullopt;
}

// The envelope with an empty list in place of the records: the same text
// but for the records, which are checked one by one.
std::string envelope_skeleton(std::string_view text, const ListLayout& layout) {
  std::string skeleton;
  skeleton.reserve(layout.list_begin + 2 + (text.size() - layout.list_end));
  skeleton.append(text.substr(0, layout.list_begin));
  skeleton.append("[]");
  skeleton.append(text.substr(layout.list_end));
  return skeleton;
}

std::expected<DatasetsEntryHead, std::string> read_in_parts(std::string_view text, const ListLayout& layout,
                                                            std::size_t parts, const DatasetSink& sink) {
  auto head = read_sequentially(envelope_skeleton(text, layout), nullptr);
  if (!head) return head;

  const std::vector<Part> split = split_parts(layout, parts);
  std::vector<std::optional<std::string>> errors(split.size());
  std::vector<std::thread> threads;
  threads.reserve(split.size());
  std::size_t inline_from = split.size();
  for (std::size_t p = 1; p < split.size(); ++p) {
    try {
      threads.emplace_back([&, p] { errors[p] = read_part(text, layout, split[p], p, sink); });
    } catch (const std::exception&) {
      inline_from = p;  // no more threads: the rest is read here
      break;
    }
  }
  errors[0] = read_part(text, layout, split[0], 0, sink);
  for (std::size_t p = inline_from; p < split.size(); ++p) errors[p] = read_part(text, layout, split[p], p, sink);
  for (std::thread& thread : threads) thread.join();

  for (auto& error : errors)
    if (error) return std::unexpected(std::move(*error));
  head->records = layout.elements.size();
  return head;
}

}  // namespace

std::size_t default_entry_stream_parts() {
  constexpr std::size_t MAX_PARTS = 8;
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, MAX_PARTS);
}

std::expected<DatasetsEntryHead, std::string> stream_datasets_entry(std::string_view text, const DatasetSink& sink,
                                                                    EntryStreamOptions options) {
  // JSON allows only white space around the value; the parser would skip a
  // byte-order mark, which no writer of ours puts there.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("byte-order mark before the value"));
  const std::size_t min_part = std::max<std::size_t>(options.min_part_bytes, 1);
  const std::size_t wanted = std::min(options.max_parts, text.size() / min_part);
  if (wanted >= 2) {
    if (const auto layout = scan_layout(text); layout && layout->elements.size() >= 2) {
      return read_in_parts(text, *layout, std::min(wanted, layout->elements.size()), sink);
    }
  }
  return read_sequentially(text, &sink);
}

}  // namespace vlk
