/*
 * Maps a parsed JSON value to one of eight kinds and builds the shared type-mismatch message from
 * that kind. The value's own content never enters the message; only its kind's name does.
 */
#include "lib/json_type_text.hpp"

#include <fmt/format.h>

namespace vlk {

JsonKind json_kind_of(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  // Signed and unsigned integers fold into one Integer kind. Any other library type, such as
  // binary or discarded, falls to Other.
  switch (value.type()) {
    case Type::null: return JsonKind::Null;
    case Type::boolean: return JsonKind::Boolean;
    case Type::number_integer:
    case Type::number_unsigned: return JsonKind::Integer;
    case Type::number_float: return JsonKind::Float;
    case Type::string: return JsonKind::String;
    case Type::object: return JsonKind::Map;
    case Type::array: return JsonKind::Sequence;
    default: return JsonKind::Other;
  }
}

std::string_view json_kind_name(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Boolean: return "boolean";
    case JsonKind::Integer: return "integer";
    case JsonKind::Float: return "floating point";
    case JsonKind::String: return "string";
    case JsonKind::Map: return "map";
    case JsonKind::Sequence: return "sequence";
    case JsonKind::Other: break;
  }
  // Other has no name of its own and reads as "value", so invalid_type_text(JsonKind::Other,
  // "string") gives "invalid type: value, expected string".
  return "value";
}

std::string invalid_type_text(JsonKind found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_kind_name(found), expected);
}

std::string invalid_type_text(const nlohmann::json& found, std::string_view expected) {
  return invalid_type_text(json_kind_of(found), expected);
}

}  // namespace vlk
