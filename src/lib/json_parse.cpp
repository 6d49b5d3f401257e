#include "lib/json_parse.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/unicode.hpp"

namespace vlk {

namespace {

using json = nlohmann::json;

enum class Abort : unsigned char { None, TooDeep, DuplicateKey };

// The reference tokens of a JSON pointer, "~1" and "~0" decoded.
std::vector<std::string> pointer_tokens(std::string_view pointer) {
  std::vector<std::string> tokens;
  if (pointer.empty()) return tokens;
  pointer.remove_prefix(1);
  while (true) {
    const std::size_t slash = pointer.find('/');
    const std::string_view raw = pointer.substr(0, slash);
    std::string token;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
        token.push_back(raw[i + 1] == '0' ? '~' : '/');
        ++i;
      } else {
        token.push_back(raw[i]);
      }
    }
    tokens.push_back(std::move(token));
    if (slash == std::string_view::npos) return tokens;
    pointer.remove_prefix(slash + 1);
  }
}

// Builds the value like the library's own DOM builder, and refuses nesting
// beyond JSON_MAX_DEPTH and (when asked) a member name given twice. The
// parser itself is iterative, so depth only matters for what comes after.
// Given a sink, the elements of the array at the streamed path go to it one
// by one instead of into the tree.
class LimitedDomBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  LimitedDomBuilder(json& root, bool reject_duplicate_keys)
      : root_(root), reject_duplicate_keys_(reject_duplicate_keys) {}

  void stream(std::vector<std::string> path, JsonElementSink& sink) {
    streamed_path_ = std::move(path);
    sink_ = &sink;
  }

  bool null() { return put_scalar(nullptr); }
  bool boolean(bool value) { return put_scalar(value); }
  bool number_integer(number_integer_t value) { return put_scalar(value); }
  bool number_unsigned(number_unsigned_t value) { return put_scalar(value); }
  bool number_float(number_float_t value, const string_t&) { return put_scalar(value); }
  bool string(string_t& value) { return put_scalar(std::move(value)); }
  bool binary(binary_t& value) { return put_scalar(std::move(value)); }

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    Level& parent = stack_.back();
    auto& members = *parent.value->get_ptr<json::object_t*>();
    if (reject_duplicate_keys_ && members.find(name) != members.end()) {
      abort_ = Abort::DuplicateKey;
      return false;
    }
    child_on_path_ = continues_path(parent, name);
    pending_member_ = &members[std::move(name)];
    ++keys_seen_;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    error_position_ = position;
    error_id_ = error.id;
    error_text_ = error.what();
    return false;
  }

  Abort abort() const { return abort_; }
  std::size_t keys_seen() const { return keys_seen_; }
  std::size_t error_position() const { return error_position_; }
  int error_id() const { return error_id_; }
  const std::string& error_text() const { return error_text_; }

 private:
  struct Level {
    json* value;
    bool on_path;   // its own path begins the streamed path
    bool streamed;  // the streamed array itself: its elements go to the sink
    std::size_t elements = 0;
  };

  // Whether the child of `parent` named by `token` lies on the streamed path.
  bool continues_path(const Level& parent, std::string_view token) const {
    const std::size_t depth = stack_.size() - 1;
    return parent.on_path && depth < streamed_path_.size() && streamed_path_[depth] == token;
  }

  bool open(json::value_t type) {
    if (stack_.size() >= JSON_MAX_DEPTH) {
      abort_ = Abort::TooDeep;
      return false;
    }
    json* value = put(type);
    const bool streamed = child_on_path_ && stack_.size() == streamed_path_.size() && type == json::value_t::array;
    stack_.push_back(Level{value, child_on_path_, streamed});
    if (streamed) sink_->begin_list();
    return true;
  }

  bool close() {
    stack_.pop_back();
    hand_over_finished_element();
    return true;
  }

  template <typename Value>
  bool put_scalar(Value&& value) {
    put(std::forward<Value>(value));
    hand_over_finished_element();
    return true;
  }

  // A value just completed right inside the streamed array goes to the sink.
  void hand_over_finished_element() {
    if (stack_.empty() || !stack_.back().streamed) return;
    sink_->element(std::move(element_));
    element_ = json();
  }

  template <typename Value>
  json* put(Value&& value) {
    if (stack_.empty()) {
      child_on_path_ = sink_ != nullptr;
      root_ = json(std::forward<Value>(value));
      return &root_;
    }
    Level& parent = stack_.back();
    if (parent.value->is_array()) {
      child_on_path_ = parent.on_path && continues_path(parent, std::to_string(parent.elements));
      ++parent.elements;
    }
    if (parent.streamed) {
      element_ = json(std::forward<Value>(value));
      return &element_;
    }
    if (parent.value->is_array()) {
      auto& elements = *parent.value->get_ptr<json::array_t*>();
      elements.emplace_back(std::forward<Value>(value));
      return &elements.back();
    }
    *pending_member_ = json(std::forward<Value>(value));
    return pending_member_;
  }

  json& root_;
  bool reject_duplicate_keys_;
  std::vector<Level> stack_;
  json* pending_member_ = nullptr;
  std::vector<std::string> streamed_path_;
  JsonElementSink* sink_ = nullptr;
  bool child_on_path_ = false;  // of the value about to be placed
  json element_;                // the streamed element being built
  std::size_t keys_seen_ = 0;
  Abort abort_ = Abort::None;
  std::size_t error_position_ = 0;
  int error_id_ = 0;
  std::string error_text_;
};

// Byte offset of an event the builder refused, found again in the text
// (which is valid JSON up to that point): the opening bracket that first goes
// beyond the depth limit, or the opening quote of the member name with the
// given ordinal.
std::size_t locate_refusal(std::string_view text, Abort abort, std::size_t key_ordinal) {
  std::vector<char> open;
  bool expecting_key = false;
  std::size_t keys = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '"') {
      const std::size_t start = i;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      if (!open.empty() && open.back() == '{' && expecting_key) {
        if (abort == Abort::DuplicateKey && keys == key_ordinal) return start;
        ++keys;
        expecting_key = false;
      }
    } else if (ch == '{' || ch == '[') {
      open.push_back(ch);
      expecting_key = ch == '{';
      if (abort == Abort::TooDeep && open.size() > JSON_MAX_DEPTH) return i;
    } else if (ch == '}' || ch == ']') {
      if (!open.empty()) open.pop_back();
      expecting_key = false;
    } else if (ch == ',') {
      expecting_key = !open.empty() && open.back() == '{';
    }
  }
  return text.size();
}

std::string place(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format("line {} column {}", line, offset - line_start + 1);
}

// The library's message names the token it last read, which is part of the
// input; keep only its fixed wording before that.
std::string reason_from_library(int id, const std::string& what) {
  if (id == 406) return "number out of range";
  std::string_view message = what;
  if (const std::size_t colon = message.find(": "); message.starts_with("[json.exception") && colon != std::string_view::npos) {
    message.remove_prefix(colon + 2);
  }
  if (const std::size_t last_read = message.find("; last read:"); last_read != std::string_view::npos) {
    message = message.substr(0, last_read);
  }
  std::string reason(message);
  for (char& ch : reason) {
    if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) ch = '?';
  }
  if (reason.empty()) reason = "invalid JSON";
  return reason;
}

std::expected<json, std::string> parse_with(std::string_view text, json& root, LimitedDomBuilder& builder) {
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
  } catch (const json::exception&) {
    return std::unexpected(std::string("invalid JSON"));
  }
  if (ok) return std::move(root);
  switch (builder.abort()) {
    case Abort::TooDeep:
      return std::unexpected(too_deep_refusal(place(text, locate_refusal(text, Abort::TooDeep, 0))));
    case Abort::DuplicateKey:
      return std::unexpected(
          duplicate_member_refusal(place(text, locate_refusal(text, Abort::DuplicateKey, builder.keys_seen()))));
    case Abort::None:
      break;
  }
  // The library counts the offending byte as read.
  const std::size_t offset = builder.error_position() > 0 ? builder.error_position() - 1 : 0;
  return std::unexpected(
      fmt::format("{} at {}", reason_from_library(builder.error_id(), builder.error_text()), place(text, offset)));
}

}  // namespace

std::expected<json, std::string> parse_json(std::string_view text, JsonParseOptions options) {
  json root;
  LimitedDomBuilder builder(root, options.reject_duplicate_keys);
  return parse_with(text, root, builder);
}

std::expected<json, std::string> parse_json_streaming(std::string_view text, std::string_view pointer,
                                                      JsonElementSink& sink, JsonParseOptions options) {
  json root;
  LimitedDomBuilder builder(root, options.reject_duplicate_keys);
  builder.stream(pointer_tokens(pointer), sink);
  return parse_with(text, root, builder);
}

namespace {

// DEL and the C1 controls are escaped like the C0 ones. nlohmann's writer
// leaves them raw, and a raw one is a byte a terminal may act on or a colour
// stripper may take for part of a sequence; escaped, the document reads back
// to the same text whatever carries it.
bool escaped_above_ascii(char32_t code) { return code >= 0x7F && code <= 0x9F; }

void append_control_escape(std::string& out, char32_t code) {
  static constexpr char HEX[] = "0123456789abcdef";
  const char escape[6] = {'\\', 'u', '0', '0', HEX[(code >> 4) & 0xF], HEX[code & 0xF]};
  out.append(escape, 6);
}

// Valid UTF-8 from nlohmann's writer: 0x7F is DEL and 0xC2 is always the
// lead byte of U+0080..U+00BF, and either occurs only inside a string.
std::string escape_del_and_c1(std::string text) {
  const auto raw = [](unsigned char b) { return b == 0x7F || b == 0xC2; };
  if (std::ranges::none_of(text, [&](char c) { return raw(static_cast<unsigned char>(c)); })) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (b == 0x7F) {
      append_control_escape(out, b);
    } else if (b == 0xC2 && escaped_above_ascii(next)) {
      append_control_escape(out, next);
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string dump_json(const json& value, int indent) {
  try {
    return escape_del_and_c1(value.dump(indent, ' ', false, json::error_handler_t::replace));
  } catch (const json::exception&) {
    return "null";
  }
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      const std::size_t start = i;
      const char32_t code = decode_utf8(text, i);
      if (code == REPLACEMENT_CHAR) {
        out.append("\xEF\xBF\xBD");
      } else if (escaped_above_ascii(code)) {
        append_control_escape(out, code);
      } else {
        out.append(text.substr(start, i - start));
      }
      continue;
    }
    ++i;
    switch (b) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (b < 0x20 || escaped_above_ascii(b)) {
          append_control_escape(out, b);
        } else {
          out.push_back(static_cast<char>(b));
        }
    }
  }
  out.push_back('"');
}

}  // namespace vlk
