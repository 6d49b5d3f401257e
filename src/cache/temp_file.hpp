// Temporary files beside their final place in the cache tree: ".tmp" and six
// random letters or digits, created exclusively so that no two writers ever
// share one. Eviction recognises leftovers by the same name shape.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace vlk {

struct TempFile {
  int fd = -1;
  std::filesystem::path path;
};

// Creates a new temporary file in `dir` (read and write, mode less umask),
// drawing a new name while the drawn one exists, at most 65,536 names in all.
// On failure, the errno of the last attempt; EEXIST after the last name.
std::expected<TempFile, int> create_temp_file(const std::filesystem::path& dir, mode_t mode);

// ".tmp" followed by exactly six ASCII letters or digits.
bool is_temp_file_name(std::string_view name);

}  // namespace vlk
