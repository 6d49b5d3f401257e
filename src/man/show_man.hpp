// Shows a roff page through the system's `man`: the page goes into a new
// file in the temporary directory (created exclusively, mode 0600), `man`
// is started on that path directly, without a shell, sharing this process's
// standard streams, and waited for; the file is removed on every road once
// it exists. Reports nothing: false whenever the page was not shown, except
// that a `man` killed by SIGINT or SIGQUIT ends this process by that signal.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vlk {

// TMPDIR when set and not empty, else "/tmp"; a relative one joined to the
// current directory (nothing when that cannot be read).
std::optional<std::filesystem::path> temp_directory();

// True only when `man` ran and exited with status 0. Does not return when
// `man` died by SIGINT or SIGQUIT: the file is removed, then this process
// dies by the same signal.
bool show_man_page(std::string_view page);

}  // namespace vlk
