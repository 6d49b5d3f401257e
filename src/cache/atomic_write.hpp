// Replacing a cache file in one step. A reader — in this process or another —
// sees either the whole previous file or the whole new one, never a mixture,
// and a writer that dies half-way leaves at most a stray ".tmpXXXXXX" file
// beside the target (eviction sweeps those).
#pragma once

#include <filesystem>
#include <string_view>

#include "lib/error.hpp"

namespace vlk {

// Missing directories are created (0777 less umask); the bytes go to a new
// temporary file beside the target (0600 less umask), are flushed to the
// storage device and renamed over the target. On failure the target is
// untouched and the temporary file removed. Messages: "cannot create
// directory {}", "cannot open a temp file in {}", "cannot write {}", "cannot
// flush {}", "cannot save {}", each with the system's reason as its cause.
Status write_atomic(const std::filesystem::path& target, std::string_view bytes);

// Writes all of `bytes` to `fd`, continuing short writes and repeating
// interrupted ones. Returns 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes);

// Shows a path inside a message; bytes that are not UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace vlk
