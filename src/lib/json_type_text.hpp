// The one wording of a JSON value of the wrong type, shared by every reader
// of stored JSON: "invalid type: {found}, expected {expected}". Values
// themselves are never quoted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vlk {

enum class JsonKind : std::uint8_t { Null, Boolean, Integer, Float, String, Map, Sequence, Other };

JsonKind json_kind_of(const nlohmann::json& value);

// "null", "boolean", "integer", "floating point", "string", "map", "sequence".
std::string_view json_kind_name(JsonKind kind);

std::string invalid_type_text(JsonKind found, std::string_view expected);
std::string invalid_type_text(const nlohmann::json& found, std::string_view expected);

}  // namespace vlk
