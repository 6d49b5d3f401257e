#include "lib/file_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlk {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, FileReadFault> read_regular_file(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(FileReadFault::Unreadable);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(FileReadFault::Unreadable);
  const auto size_bytes = static_cast<std::uint64_t>(info.st_size);
  if (size_bytes > max_bytes) return std::unexpected(FileReadFault::TooLarge);

  std::string content(static_cast<std::size_t>(size_bytes), '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileReadFault::Unreadable);
    }
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  // The file may have grown since it was measured: read on in small steps,
  // and the cap holds for what is read too. Only then does the text move.
  char more[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), more, sizeof more);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileReadFault::Unreadable);
    }
    if (content.size() + static_cast<std::size_t>(got) > max_bytes) return std::unexpected(FileReadFault::TooLarge);
    content.append(more, static_cast<std::size_t>(got));
  }
  return content;
}

}  // namespace vlk
