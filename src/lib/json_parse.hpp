// Parsing JSON text from outside (answers, cache files, credentials files).
// Strict: one value, then only JSON white space; nesting deeper than
// JSON_MAX_DEPTH is an error (lib/json_limits.hpp). Error texts give the place
// (line and column) and the reason, never any part of the input itself, so a
// body's secrets or control bytes cannot reach a message.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/json_limits.hpp"

namespace vlk {

struct JsonParseOptions {
  // Cache files and records must not carry a member twice; answers may.
  bool reject_duplicate_keys = false;
};

std::expected<nlohmann::json, std::string> parse_json(std::string_view text, JsonParseOptions options = {});

// Takes the elements of one array of a document as they are parsed, so that
// a long list never stands whole in memory as a document tree.
class JsonElementSink {
 public:
  virtual ~JsonElementSink() = default;
  // The array opens. A member given twice opens it again: only the elements
  // after the last call count, as only the last member counts in parse_json.
  virtual void begin_list() = 0;
  // One complete element, handed over.
  virtual void element(nlohmann::json&& value) = 0;
};

// parse_json, except that each element of the array at the JSON pointer
// `pointer` goes to `sink` once it is complete and is left out of the value
// returned, where that array stays empty. A value of another kind at the
// pointer is kept as parse_json keeps it. A text that fails to parse fails
// as parse_json fails, whatever elements went to the sink before.
std::expected<nlohmann::json, std::string> parse_json_streaming(std::string_view text, std::string_view pointer,
                                                                JsonElementSink& sink, JsonParseOptions options = {});

// Serialises without ever throwing: invalid UTF-8 in strings becomes U+FFFD.
// indent < 0 gives compact output. Every control character is escaped, DEL
// and U+0080..U+009F too (as \u007f..\u009f), so the text holds none raw.
// All JSON the program writes is made here or by append_json_string.
std::string dump_json(const nlohmann::json& value, int indent = -1);

// Appends `text` as a JSON string literal with dump_json's escaping: '"',
// '\\' and control characters (below U+0020, DEL and U+0080..U+009F) escaped
// (\b \f \n \r \t, else \u00xx), everything else as it is; ill-formed UTF-8
// becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vlk
