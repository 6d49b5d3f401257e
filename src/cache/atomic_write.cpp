/*
 * Replaces a file by way of a temporary sibling. write_atomic creates the target's directory and
 * resolves it to an absolute path, then asks create_temp_file for a 0600 file there. It writes
 * every byte with write_all, flushes with flush_to_device and renames the temporary file over the
 * target. Any failing step first removes the temporary file through discard and then returns an
 * error whose context names the step and the path, so only the final rename ever touches the
 * target.
 */
#include "cache/atomic_write.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

#include "cache/temp_file.hpp"
#include "lib/unicode.hpp"

namespace vlk {
namespace {

namespace fs = std::filesystem;

// The system's message becomes the error, and the caller's text, which names the step and the
// path, becomes its context.
Error os_error(std::string message, const std::error_code& reason) {
  return Error(reason.message()).context(std::move(message));
}
Error os_error(std::string message, int err) {
  return os_error(std::move(message), std::error_code(err, std::system_category()));
}

// The strongest flush the platform offers: on macOS fsync only reaches the
// drive's own cache, F_FULLFSYNC makes the drive commit it.
int flush_to_device(int fd) {
#ifdef F_FULLFSYNC
  for (;;) {
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
    if (errno == EINTR) continue;
    // ENOTSUP or EINVAL means the file system has no full flush, so the loop falls through to
    // fsync; any other errno is reported.
    if (errno != ENOTSUP && errno != EINVAL) return errno;
    break;  // file system without a full flush: fall back to fsync
  }
#endif
  for (;;) {
    if (::fsync(fd) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

void discard(const TempFile& temp) {
  ::unlink(temp.path.c_str());
  ::close(temp.fd);
}

}  // namespace

std::string display_path(const fs::path& path) { return to_valid_utf8(path.native()); }

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that returns 0 on a non-empty buffer would make this loop spin forever, so it is
    // reported as EIO instead.
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

Status write_atomic(const fs::path& target, std::string_view bytes) {
  fs::path dir = target.parent_path();
  // A bare file name such as "x.json" has an empty parent, and "." keeps both the directory
  // creation and the temp file in the working directory.
  if (dir.empty()) dir = ".";

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(os_error(fmt::format("cannot create directory {}", display_path(dir)), ec));

  const fs::path absolute_dir = dir.is_absolute() ? dir : fs::absolute(dir, ec);
  if (ec) return std::unexpected(os_error(fmt::format("cannot open a temp file in {}", display_path(dir)), ec));

  auto temp = create_temp_file(absolute_dir, 0600);
  if (!temp) {
    const std::string message = fmt::format("cannot open a temp file in {}", display_path(dir));
    // EEXIST from create_temp_file gets its own message rather than the system's "file exists".
    if (temp.error() == EEXIST) return std::unexpected(Error("too many temporary files exist").context(message));
    return std::unexpected(os_error(message, temp.error()));
  }

  if (const int err = write_all(temp->fd, bytes); err != 0) {
    discard(*temp);
    return std::unexpected(os_error(fmt::format("cannot write {}", display_path(target)), err));
  }
  if (const int err = flush_to_device(temp->fd); err != 0) {
    discard(*temp);
    return std::unexpected(os_error(fmt::format("cannot flush {}", display_path(target)), err));
  }
  if (::rename(temp->path.c_str(), target.c_str()) != 0) {
    // errno is saved before discard, because the unlink and close inside it may overwrite it.
    const int err = errno;
    discard(*temp);
    return std::unexpected(os_error(fmt::format("cannot save {}", display_path(target)), err));
  }
  ::close(temp->fd);
  return {};
}

}  // namespace vlk
