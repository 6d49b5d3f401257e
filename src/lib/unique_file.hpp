// A new file under a name nobody else holds: a fixed prefix, six random ASCII
// letters or digits and a fixed suffix, created exclusively (O_EXCL), so two
// writers never share one. A name already taken is drawn again, at most
// 65,536 names in all; on failure the errno of the last attempt comes back.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace vlk {

inline constexpr std::size_t UNIQUE_NAME_RANDOM_CHARS = 6;

struct UniqueFile {
  int fd = -1;  // open for reading and writing, closed on exec
  std::filesystem::path path;
};

// `mode` is given to open(2), so the umask can only narrow it.
std::expected<UniqueFile, int> create_unique_file(const std::filesystem::path& dir, std::string_view prefix,
                                                  std::string_view suffix, mode_t mode);

// True for the characters the random part is drawn from.
bool is_unique_name_char(char c);

}  // namespace vlk
