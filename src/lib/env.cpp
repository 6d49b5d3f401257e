#include "lib/env.hpp"

#include <cstdlib>

#include "lib/text.hpp"
#include "lib/unicode.hpp"

namespace vlk {

std::optional<std::string> env_nonempty(const char* name) {
  const char* raw = std::getenv(name);
  if (raw == nullptr || !is_valid_utf8(raw)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(raw);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace vlk
