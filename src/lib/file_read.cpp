#include "lib/file_read.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace vlk {
namespace {

class Descriptor {
 public:
  Descriptor() = default;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void reset(int fd) { fd_ = fd; }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens `path` for reading when it names a regular file of at most
// `max_bytes` bytes, and gives its size.
std::expected<std::uint64_t, FileReadFault> open_regular_file(const std::filesystem::path& path,
                                                              std::uint64_t max_bytes, Descriptor& fd) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::unexpected(FileReadFault::Unreadable);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(FileReadFault::Unreadable);
  const auto size_bytes = static_cast<std::uint64_t>(info.st_size);
  if (size_bytes > max_bytes) return std::unexpected(FileReadFault::TooLarge);
  return size_bytes;
}

#ifdef MAP_POPULATE
constexpr int MAP_PREFAULT = MAP_POPULATE;
#else
constexpr int MAP_PREFAULT = 0;
#endif

}  // namespace

std::expected<std::string, FileReadFault> read_regular_file(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes) {
  Descriptor fd;
  const auto size_bytes = open_regular_file(path, max_bytes, fd);
  if (!size_bytes) return std::unexpected(size_bytes.error());

  // Left unfilled, not zeroed: the reads below overwrite it, and the text is
  // cut to what they filled.
  std::string content;
  content.resize_and_overwrite(static_cast<std::size_t>(*size_bytes), [](char*, std::size_t size) { return size; });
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

MappedFile::MappedFile(MappedFile&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_bytes_(std::exchange(other.size_bytes_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    MappedFile old(std::move(*this));
    address_ = std::exchange(other.address_, nullptr);
    size_bytes_ = std::exchange(other.size_bytes_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (address_ != nullptr) ::munmap(address_, size_bytes_);
}

std::expected<MappedFile, FileReadFault> map_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  Descriptor fd;
  const auto size_bytes = open_regular_file(path, max_bytes, fd);
  if (!size_bytes) return std::unexpected(size_bytes.error());
  MappedFile mapped;
  if (*size_bytes == 0) return mapped;  // nothing to map: an empty text
  // Pre-faulted where the system can: one call maps every page instead of a
  // fault every few pages.
  void* address = ::mmap(nullptr, static_cast<std::size_t>(*size_bytes), PROT_READ, MAP_PRIVATE | MAP_PREFAULT,
                         fd.get(), 0);
  if (address == MAP_FAILED) return std::unexpected(FileReadFault::Unreadable);
  mapped.address_ = address;
  mapped.size_bytes_ = static_cast<std::size_t>(*size_bytes);
  return mapped;
}

}  // namespace vlk
