/*
 * Creates cache temporary files under exclusive unique names and recognises leftovers by that same
 * name shape.
 */
#include "cache/temp_file.hpp"

#include "lib/unique_file.hpp"

namespace vlk {
namespace {

constexpr std::string_view TEMP_PREFIX = ".tmp";

}  // namespace

std::expected<TempFile, int> create_temp_file(const std::filesystem::path& dir, mode_t mode) {
  auto file = create_unique_file(dir, TEMP_PREFIX, "", mode);
  if (!file) return std::unexpected(file.error());
  return TempFile{file->fd, std::move(file->path)};
}

bool is_temp_file_name(std::string_view name) {
  // Length and prefix are checked first, so a name one character too short or too long fails
  // before any character is looked at.
  if (name.size() != TEMP_PREFIX.size() + UNIQUE_NAME_RANDOM_CHARS || !name.starts_with(TEMP_PREFIX)) return false;
  for (char c : name.substr(TEMP_PREFIX.size()))
    if (!is_unique_name_char(c)) return false;
  return true;
}

}  // namespace vlk
