/*
 * Reads the environment through getenv; env_nonempty builds on env_value and refuses invalid UTF-8
 * before trimming, so the trimmer only ever sees valid text.
 */
#include "lib/env.hpp"

#include <cstdlib>

#include "lib/text.hpp"
#include "lib/unicode.hpp"

namespace vlk {

std::optional<std::string> env_value(std::string_view name) {
  const char* raw = std::getenv(std::string(name).c_str());
  // Unset and set-but-empty stay distinct here.
  if (raw == nullptr) return std::nullopt;
  return std::string(raw);
}

std::optional<std::string> env_nonempty(std::string_view name) {
  const auto raw = env_value(name);
  if (!raw || !is_valid_utf8(*raw)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*raw);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace vlk
