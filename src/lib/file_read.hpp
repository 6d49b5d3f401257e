// Reading a small file whole without ever blocking on it: only a regular
// file (symbolic links followed) is read, so a pipe or device placed where a
// cache or credentials file belongs cannot stall the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vlk {

// The whole content; nothing for a missing file, a directory, anything but a
// regular file, or a read error.
std::optional<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace vlk
