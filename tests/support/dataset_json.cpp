/*
 * Reads and writes Dataset records as JSON. dataset_to_json writes title and url always, and each
 * other field only when it is set. read_dataset reads an object back, refusing wrong types or a
 * missing title or url and ignoring unknown members. parse_datasets_entry reads a stored entry
 * whose value must be an array of records. When the envelope reader refuses a repeated member
 * name, a SAX pass with RepeatCheck decides whether every repeat lies inside unknown record
 * members. Only then is the text parsed, written out again and read a second time.
 */
#include "support/dataset_json.hpp"

#include <set>

#include "lib/json_limits.hpp"
#include "lib/json_parse.hpp"
#include "lib/json_type_text.hpp"

namespace vlk {

namespace {

using json = nlohmann::json;

std::string invalid_type(const json& value, std::string_view expected) { return invalid_type_text(value, expected); }

using ReadResult = std::expected<void, std::string>;

// Sets the field only on success; a non-string leaves it unchanged and yields the type message.
ReadResult read_text(const json& value, std::string& field) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  field = value.get_ref<const std::string&>();
  return {};
}

ReadResult read_optional_text(const json& value, std::optional<std::string>& field) {
  // An explicit null clears the optional, so it reads the same as an absent member.
  if (value.is_null()) {
    field.reset();
    return {};
  }
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  field = value.get_ref<const std::string&>();
  return {};
}

ReadResult read_optional_u64(const json& value, std::optional<std::uint64_t>& field) {
  if (value.is_null()) {
    field.reset();
    return {};
  }
  // nlohmann stores parsed non-negative integers as unsigned, so the signed branch mainly sees
  // negatives. For example, -3 gets the negative-integer message, while 2.5 falls through to the
  // type error.
  if (value.is_number_unsigned()) {
    field = value.get<std::uint64_t>();
    return {};
  }
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value < 0) return std::unexpected(std::string("invalid value: negative integer, expected u64"));
    field = static_cast<std::uint64_t>(signed_value);
    return {};
  }
  return std::unexpected(invalid_type(value, "u64"));
}

ReadResult read_aliases(const json& value, std::vector<std::string>& field) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  // Clearing first means a later aliases member replaces the list rather than extending it.
  field.clear();
  field.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return std::unexpected(invalid_type(element, "a string"));
    field.push_back(element.get_ref<const std::string&>());
  }
  return {};
}

// The repeat rule on its own: in the envelope, and in anything an unknown
// envelope member holds, no name twice; in a record no known field twice,
// and nothing an unknown record member holds is checked.
class RepeatCheck final : public nlohmann::json_sax<json> {
 public:
  // Each scalar counts as one element of an enclosing array, which child_role uses to find a given
  // position.
  bool null() override { return element(); }
  bool boolean(bool) override { return element(); }
  bool number_integer(number_integer_t) override { return element(); }
  bool number_unsigned(number_unsigned_t) override { return element(); }
  bool number_float(number_float_t, const string_t&) override { return element(); }
  bool string(string_t&) override { return element(); }
  bool binary(binary_t&) override { return element(); }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    Frame& frame = stack_.back();
    frame.key = name;
    static const std::set<std::string> known = {"title", "url", "description", "publisher", "doi",
                                                "license", "updated", "size_bytes", "popularity", "aliases"};
    // A name is checked everywhere in a Checked frame, but in a Record only for the known fields.
    // So {"title": 1, "title": 2} in a record sets repeated_, while a repeated "extra" does not.
    const bool checked = frame.role == Role::Checked || (frame.role == Role::Record && known.contains(name));
    if (checked && !frame.names.insert(name).second) repeated_ = true;
    return true;
  }
  // Returning false stops the parse, so sax_parse reports failure on malformed text.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool repeated() const { return repeated_; }

 private:
  // List is the array of records. Record is each object in that array. Checked covers places whose
  // names must be unique. Unchecked covers everything below a record member.
  enum class Role { List, Record, Checked, Unchecked };
  struct Frame {
    bool object;
    Role role;
    std::set<std::string> names;
    std::string key;
    std::size_t elements = 0;
  };

  // The outermost value is Checked. An array directly inside it becomes the List, either at key
  // "value" when the outer value is an object, or at index 2 when it is an array. Objects in the
  // List are Records, and its other values are Checked. Anything below a Record or an Unchecked
  // value is Unchecked.
  Role child_role(bool object) const {
    if (stack_.empty()) return Role::Checked;
    const Frame& parent = stack_.back();
    // element() has not yet counted this child, so elements holds the number of earlier siblings,
    // and 2 means the third.
    const bool at_value = parent.object ? parent.key == "value" : parent.elements == 2;
    if (stack_.size() == 1 && !object && at_value) return Role::List;
    if (parent.role == Role::List) return object ? Role::Record : Role::Checked;
    if (parent.role == Role::Record || parent.role == Role::Unchecked) return Role::Unchecked;
    return Role::Checked;
  }
  bool element() {
    if (!stack_.empty() && !stack_.back().object) ++stack_.back().elements;
    return true;
  }
  bool open(bool object) {
    // The role is computed before this container is counted, keeping elements at the count of
    // earlier siblings for child_role.
    const Role role = child_role(object);
    element();
    stack_.push_back(Frame{object, role, {}, {}, 0});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Frame> stack_;
  bool repeated_ = false;
};

// Whether the text parses and repeats a name only inside unknown record members.
bool repeats_only_where_skipped(std::string_view text) {
  RepeatCheck check;
  // The text must both parse completely and contain no repeat in a checked place.
  return json::sax_parse(text, &check) && !check.repeated();
}

}  // namespace

nlohmann::json dataset_to_json(const Dataset& record) {
  nlohmann::json object = nlohmann::json::object();
  object["title"] = record.title;
  object["url"] = record.url;
  if (record.description) object["description"] = *record.description;
  if (record.publisher) object["publisher"] = *record.publisher;
  if (record.doi) object["doi"] = *record.doi;
  if (record.license) object["license"] = *record.license;
  if (record.updated) object["updated"] = *record.updated;
  // Optional numbers are tested for presence, so a size or popularity of zero is still written.
  if (record.size_bytes) object["size_bytes"] = *record.size_bytes;
  if (record.popularity) object["popularity"] = *record.popularity;
  // An empty aliases list is omitted, so it reads back the same as no list at all.
  if (!record.aliases.empty()) object["aliases"] = record.aliases;
  return object;
}

std::expected<Dataset, std::string> read_dataset(const json& value) {
  // A positional array form is not read: nothing writes one.
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Dataset"));
  Dataset record;
  bool has_title = false;
  bool has_url = false;
  // object_t keeps one value per key, so no name repeats here. ReadResult starts as success, so an
  // unknown key leaves read untouched and is passed over.
  for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
    ReadResult read;
    if (key == "title") {
      has_title = true;
      read = read_text(member, record.title);
    } else if (key == "url") {
      has_url = true;
      read = read_text(member, record.url);
    } else if (key == "description") {
      read = read_optional_text(member, record.description);
    } else if (key == "publisher") {
      read = read_optional_text(member, record.publisher);
    } else if (key == "doi") {
      read = read_optional_text(member, record.doi);
    } else if (key == "license") {
      read = read_optional_text(member, record.license);
    } else if (key == "updated") {
      read = read_optional_text(member, record.updated);
    } else if (key == "size_bytes") {
      read = read_optional_u64(member, record.size_bytes);
    } else if (key == "popularity") {
      read = read_optional_u64(member, record.popularity);
    } else if (key == "aliases") {
      read = read_aliases(member, record.aliases);
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  // title is checked before url, so a record missing both reports the title.
  if (!has_title) return std::unexpected(std::string("missing field `title`"));
  if (!has_url) return std::unexpected(std::string("missing field `url`"));
  return record;
}

std::expected<Entry<std::vector<Dataset>>, std::string> parse_datasets_entry(std::string_view text) {
  auto raw = parse_entry(text);
  // The envelope reader refuses every repeated name; a record may repeat its
  // unknown members, which leave no trace once the tree is written out again.
  if (!raw && raw.error().starts_with(duplicate_member_refusal()) && repeats_only_where_skipped(text)) {
    // If the tree fails to parse, raw keeps the original refusal.
    if (const auto tree = parse_json(text)) raw = parse_entry(dump_json(*tree));
  }
  if (!raw) return std::unexpected(std::move(raw.error()));
  // An empty array is accepted and gives an empty list.
  if (!raw->value.is_array()) return std::unexpected(invalid_type(raw->value, "a sequence"));
  std::vector<Dataset> datasets;
  datasets.reserve(raw->value.size());
  for (const json& element : raw->value) {
    auto record = read_dataset(element);
    // The first record that fails to read fails the whole entry with that record's message.
    if (!record) return std::unexpected(std::move(record.error()));
    datasets.push_back(std::move(*record));
  }
  return Entry<std::vector<Dataset>>{raw->stored, std::move(raw->version), std::move(datasets)};
}

}  // namespace vlk
