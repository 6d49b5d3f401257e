/*
 * Drives the JSON library's SAX parser with EntryHandler, which checks the envelope and each
 * Dataset record as events arrive instead of building a tree. A stack of Frames mirrors the open
 * containers: place uses the innermost frame to decide which slot a value fills and which frame a
 * container opens, the take_ methods type-check and store the value, and close finishes records
 * and envelopes. Finished records go to the sink with their part number and list index.
 * RecordReader reuses one record-mode handler for one record text at a time, while
 * read_sequentially runs a fresh envelope-mode handler over a whole text.
 */
#include "cache/entry_events.hpp"

#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cache/entry_members.hpp"
#include "lib/json_limits.hpp"
#include "lib/json_type_text.hpp"

namespace vlk::entry_stream_detail {

using json = nlohmann::json;

// Signed and unsigned integers are kept apart, because stored accepts only Unsigned while the
// optional u64 fields also take a non-negative signed value.
enum class ValueType : std::uint8_t { Null, Boolean, SignedInteger, Unsigned, Float, String, Object, Array };

// Both integer types report as Integer, so refusal texts do not expose the split.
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

// Skip frames hold containers that sit in an ignored slot; their contents are counted but never
// stored.
enum class FrameKind : std::uint8_t { EnvelopeObject, EnvelopeArray, List, Record, Aliases, Skip };

struct Frame {
  explicit Frame(FrameKind kind_in) : kind(kind_in) {}
  FrameKind kind;
  std::uint64_t elements = 0;  // arrays: values seen so far
  // Object frames: the member names seen, to refuse one given twice. Record
  // frames keep their known fields in a bit mask and check nothing else; what
  // an unknown record member holds is skipped unchecked, so a later version
  // may add members of any shape without losing the cache.
  std::unique_ptr<std::unordered_set<std::string>> names;
  // This flag is false for any frame opened inside a record and is inherited below it, so names
  // inside unknown record members are never checked for repeats.
  bool checks_names = true;

  // The set is created only at the first name, so frames that never see a name allocate nothing;
  // the return is false when the name was already present.
  bool add_name(const std::string& name) {
    if (!names) names = std::make_unique<std::unordered_set<std::string>>();
    return names->insert(name).second;
  }
};

// Builds records from parser events. In envelope mode it reads a whole
// envelope; in record mode one element of the value list, read on its own
// (the envelope and the list around it taken as open).
class EntryHandler {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  enum class Mode : std::uint8_t { Envelope, Record };

  // sink may be null, in which case records are counted but not delivered; part tags each record
  // handed on.
  EntryHandler(Mode mode, const DatasetSink* sink, std::size_t part) : mode_(mode), sink_(sink), part_(part) {}

  // The list index the next finished record is reported under; finish_record advances it after
  // each record.
  void set_next_index(std::uint64_t index) { next_index_ = index; }

  // The parser's events.
  bool null() { return scalar(ValueType::Null); }
  bool boolean(bool) { return scalar(ValueType::Boolean); }
  // The number is stashed before scalar runs, because the take_ methods read it from this member
  // and not from the event.
  bool number_integer(number_integer_t value) {
    signed_value_ = value;
    return scalar(ValueType::SignedInteger);
  }
  bool number_unsigned(number_unsigned_t value) {
    unsigned_value_ = value;
    return scalar(ValueType::Unsigned);
  }
  bool number_float(number_float_t, const string_t&) { return scalar(ValueType::Float); }
  // The pointer refers to the parser's own string and is used only within this callback, where
  // take_text and its kin move out of it.
  bool string(string_t& value) {
    string_value_ = &value;
    return scalar(ValueType::String);
  }
  bool binary(binary_t&) { return fail("invalid type: binary value"); }
  bool start_object(std::size_t) { return open(ValueType::Object); }
  bool start_array(std::size_t) { return open(ValueType::Array); }
  bool key(string_t& name);
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // Only the byte position is kept from the parser's report, and only when no earlier fault was
  // recorded.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    if (error_.empty()) error_ = fmt::format("not well-formed JSON near byte {}", position);
    return false;
  }

  // Runs the parser over `text`; false when it stopped.
  bool parse(std::string_view text);
  // Why it stopped: the first fault's words, or a plain verdict where the
  // parser gave none.
  std::string refusal() const { return error_.empty() ? std::string("invalid JSON") : error_; }

  std::uint64_t stored() const { return stored_; }
  std::string& version() { return version_; }
  bool envelope_complete() const { return envelope_done_; }
  std::uint64_t records() const { return records_; }

 private:
  // The first fault wins, and returning false makes the callback halt the parse.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool duplicate() { return fail(duplicate_member_refusal()); }
  bool wrong_type(ValueType type, std::string_view expected) {
    return fail(invalid_type_text(json_kind(type), expected));
  }

  // A scalar opens no frame, so the kind place reports is dropped.
  bool scalar(ValueType type) {
    FrameKind ignored;
    return place(type, ignored);
  }
  bool open(ValueType type);
  bool close();

  Slot value_slot();
  bool place(ValueType type, FrameKind& opens);
  bool place_outermost(ValueType type, FrameKind& opens);
  bool place_list_element(ValueType type, FrameKind& opens);
  bool place_alias(ValueType type);
  bool take_slot(Slot slot, ValueType type, FrameKind& opens);
  bool take_stored(ValueType type);
  bool take_value_list(ValueType type, FrameKind& opens);
  bool take_alias_list(ValueType type, FrameKind& opens);
  bool take_text(ValueType type, std::string& field);
  bool take_optional_text(ValueType type, std::optional<std::string>& field);
  bool take_optional_u64(ValueType type, std::optional<std::uint64_t>& field);
  bool finish_envelope_object();
  bool finish_record();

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

// Envelope names are checked against the frame's set. Known record fields each own the bit 1 <<
// Slot, for example Url (4) owns bit 16, and a second "url" finds 16 already set and is refused.
// Unknown record names are not checked at all. In any other frame, names are checked only while
// checks_names holds, and `|| duplicate()` turns a repeat into a failure because duplicate returns
// false.
bool EntryHandler::key(string_t& name) {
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

bool EntryHandler::parse(std::string_view text) {
  try {
    // The true argument makes the parse strict, so anything but white space after the value fails.
    // Exceptions are caught so they become a false result, which refusal then reports as "invalid
    // JSON" when no fault was recorded.
    return json::sax_parse(text.data(), text.data() + text.size(), this, json::input_format_t::json, true);
  } catch (const std::exception&) {
    return false;
  }
}

// The slot the next value fills, from the innermost open container.
Slot EntryHandler::value_slot() {
  if (stack_.empty()) return Slot::Ignored;
  Frame& frame = stack_.back();
  switch (frame.kind) {
    case FrameKind::EnvelopeArray: {
      // Each value in the array envelope advances the count: position 0 fills stored, 1 version, 2
      // value, and anything later is ignored.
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
      // pending_ was set by the key event that came just before this value.
      return pending_;
  }
  return Slot::Ignored;
}

// Checks a value against its place; for a container, says which frame it opens.
bool EntryHandler::place(ValueType type, FrameKind& opens) {
  opens = FrameKind::Skip;
  if (stack_.empty()) return place_outermost(type, opens);
  const FrameKind container = stack_.back().kind;
  // With three elements already seen, a fourth value as in [1,"v",[],0] is refused before it is
  // read.
  if (container == FrameKind::EnvelopeArray && stack_.back().elements >= 3)
    return fail("invalid length, expected struct Entry with 3 elements");
  if (container == FrameKind::List) return place_list_element(type, opens);
  if (container == FrameKind::Aliases) return place_alias(type);
  return take_slot(value_slot(), type, opens);
}

// The text's own value: a record in record mode, else the envelope in
// either of its forms.
bool EntryHandler::place_outermost(ValueType type, FrameKind& opens) {
  // In record mode the whole text is one Dataset object, with no envelope around it.
  if (mode_ == Mode::Record) {
    if (type != ValueType::Object) return wrong_type(type, "struct Dataset");
    opens = FrameKind::Record;
    return true;
  }
  if (type != ValueType::Object && type != ValueType::Array) return wrong_type(type, "struct Entry");
  opens = type == ValueType::Object ? FrameKind::EnvelopeObject : FrameKind::EnvelopeArray;
  return true;
}

bool EntryHandler::place_list_element(ValueType type, FrameKind& opens) {
  if (type != ValueType::Object) return wrong_type(type, "struct Dataset");
  opens = FrameKind::Record;
  ++stack_.back().elements;
  return true;
}

bool EntryHandler::place_alias(ValueType type) {
  ++stack_.back().elements;
  if (type != ValueType::String) return wrong_type(type, "a string");
  // Aliases collect in aliases_ and close moves them into the record once the list ends.
  aliases_.push_back(std::move(*string_value_));
  return true;
}

// A value of a member of the envelope or of a record.
bool EntryHandler::take_slot(Slot slot, ValueType type, FrameKind& opens) {
  switch (slot) {
    case Slot::Stored: return take_stored(type);
    case Slot::Version: return take_text(type, version_);
    case Slot::Value: return take_value_list(type, opens);
    case Slot::Title: return take_text(type, record_.title);
    case Slot::Url: return take_text(type, record_.url);
    case Slot::Description: return take_optional_text(type, record_.description);
    case Slot::Publisher: return take_optional_text(type, record_.publisher);
    case Slot::Doi: return take_optional_text(type, record_.doi);
    case Slot::License: return take_optional_text(type, record_.license);
    case Slot::Updated: return take_optional_text(type, record_.updated);
    case Slot::SizeBytes: return take_optional_u64(type, record_.size_bytes);
    case Slot::Popularity: return take_optional_u64(type, record_.popularity);
    case Slot::AliasList: return take_alias_list(type, opens);
    // The value is accepted unchecked; if it is a container, opens stays Skip.
    case Slot::Ignored: return true;
  }
  return true;
}

bool EntryHandler::take_stored(ValueType type) {
  if (type != ValueType::Unsigned) return wrong_type(type, "u64");
  stored_ = unsigned_value_;
  has_stored_ = true;
  return true;
}

bool EntryHandler::take_value_list(ValueType type, FrameKind& opens) {
  // Setting has_value_ here marks the value as present as soon as its list opens; the records are
  // still checked later.
  if (type != ValueType::Array) return wrong_type(type, "a sequence");
  has_value_ = true;
  opens = FrameKind::List;
  return true;
}

bool EntryHandler::take_alias_list(ValueType type, FrameKind& opens) {
  if (type != ValueType::Array) return wrong_type(type, "a sequence");
  aliases_.clear();
  opens = FrameKind::Aliases;
  return true;
}

bool EntryHandler::take_text(ValueType type, std::string& field) {
  if (type != ValueType::String) return wrong_type(type, "a string");
  field = std::move(*string_value_);
  return true;
}

bool EntryHandler::take_optional_text(ValueType type, std::optional<std::string>& field) {
  // An explicit null clears the field, so a null member and a missing one leave the same empty
  // optional, since record_ is reset whenever a record opens.
  if (type == ValueType::Null) {
    field.reset();
    return true;
  }
  if (type != ValueType::String) return wrong_type(type, "a string");
  field = std::move(*string_value_);
  return true;
}

bool EntryHandler::take_optional_u64(ValueType type, std::optional<std::uint64_t>& field) {
  switch (type) {
    case ValueType::Null:
      field.reset();
      return true;
    case ValueType::Unsigned:
      field = unsigned_value_;
      return true;
    case ValueType::SignedInteger:
      // A negative number is refused with its own text; a non-negative signed value is converted
      // as is.
      if (signed_value_ < 0) return fail("invalid value: negative integer, expected u64");
      field = static_cast<std::uint64_t>(signed_value_);
      return true;
    default:
      return wrong_type(type, "u64");
  }
}

bool EntryHandler::open(ValueType type) {
  FrameKind opens;
  if (!place(type, opens)) return false;
  // base_depth adds the two containers taken as open in record mode, so a record read on its own
  // meets the same depth limit as inside a whole envelope. The type check in place runs first, so
  // a wrong type is reported before a depth fault.
  if (stack_.size() + base_depth() >= JSON_MAX_DEPTH) return fail(too_deep_refusal());
  if (opens == FrameKind::Record) {
    // Each record starts from a blank Dataset with no fields seen, so nothing carries over from
    // the previous record.
    record_ = Dataset{};
    fields_seen_ = 0;
  }
  // A frame checks names only when its parent is not a record and itself checks names; the
  // outermost frame always checks.
  const bool checks_names = stack_.empty() || (stack_.back().kind != FrameKind::Record && stack_.back().checks_names);
  stack_.emplace_back(opens);
  stack_.back().checks_names = checks_names;
  return true;
}

bool EntryHandler::close() {
  // The frame is moved out before popping, so the closing logic sees its final element count.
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
      return finish_envelope_object();
    case FrameKind::EnvelopeArray:
      // This catches short arrays: [1,"v"] closes with elements at 2 and is refused.
      if (frame.elements != 3) return fail("invalid length, expected struct Entry with 3 elements");
      envelope_done_ = true;
      return true;
    default:
      return true;
  }
}

bool EntryHandler::finish_envelope_object() {
  // version is optional and stays empty when absent; stored and value are both required.
  if (!has_stored_) return fail("missing field `stored`");
  if (!has_value_) return fail("missing field `value`");
  envelope_done_ = true;
  return true;
}

bool EntryHandler::finish_record() {
  // Title is slot 3 and Url slot 4, so these masks are 8 and 16 in fields_seen_.
  constexpr std::uint32_t TITLE = 1u << static_cast<unsigned>(Slot::Title);
  constexpr std::uint32_t URL = 1u << static_cast<unsigned>(Slot::Url);
  if ((fields_seen_ & TITLE) == 0) return fail("missing field `title`");
  if ((fields_seen_ & URL) == 0) return fail("missing field `url`");
  ++records_;
  // The index advances even without a sink, so each later record keeps its position in the list.
  if (sink_ != nullptr) (*sink_)(part_, next_index_, std::move(record_));
  ++next_index_;
  return true;
}

RecordReader::RecordReader(const DatasetSink& sink, std::size_t part)
    : handler_(std::make_unique<EntryHandler>(EntryHandler::Mode::Record, &sink, part)) {}

RecordReader::~RecordReader() = default;

std::optional<std::string> RecordReader::read(std::string_view text, std::uint64_t index) {
  handler_->set_next_index(index);
  // A true parse means the text was exactly one valid record, which finish_record has already
  // delivered.
  if (handler_->parse(text)) return std::nullopt;
  return handler_->refusal();
}

std::uint64_t RecordReader::records() const { return handler_->records(); }

std::expected<DatasetsEntryHead, std::string> read_sequentially(std::string_view text, const DatasetSink* sink) {
  EntryHandler handler(EntryHandler::Mode::Envelope, sink, 0);
  // The parse must succeed and the outermost envelope must have closed; either failure returns the
  // first recorded fault.
  if (!handler.parse(text) || !handler.envelope_complete()) return std::unexpected(handler.refusal());
  return DatasetsEntryHead{handler.stored(), std::move(handler.version()), handler.records()};
}

}  // namespace vlk::entry_stream_detail
