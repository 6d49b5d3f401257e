/*
 * Gives each test its own directory, made by mkdtemp under the system temporary directory, plus
 * small file helpers for fixtures. Helpers that would leave a fixture wrong throw; teardown
 * swallows every error so the destructor never throws.
 */
#include "support/scratch_dir.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <time.h>

namespace vlk::testing_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, so afterwards the buffer holds the
  // created path.
  std::string pattern = (fs::temp_directory_path() / "vlk-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Owner rwx is added to each real directory, since entries of a directory without write or
    // search permission cannot be removed. Symbolic links to directories are skipped so that
    // permissions outside the tree stay as they are.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The iterator never yields the root itself, so the root is opened up separately.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A marker instead of an empty string, so a missing file and an empty file look different in
  // test output.
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void set_mtime(const fs::path& path, std::int64_t seconds, long nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = nanoseconds;
  // Access time and modification time get the same value.
  times[1] = times[0];
  // AT_SYMLINK_NOFOLLOW changes the link's own times when the path is a symbolic link.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("cannot set mtime of " + path.string());
}

unsigned mode_bits(const fs::path& path) {
  struct stat info {};
  // 0xFFFF is above anything the 07777 mask can give, so a missing path never matches real mode
  // bits.
  if (::lstat(path.c_str(), &info) != 0) return 0xFFFF;
  return static_cast<unsigned>(info.st_mode & 07777);
}

unsigned current_umask() {
  // The umask can only be read by setting it, so the old mask is put straight back.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<unsigned>(mask);
}

}  // namespace vlk::testing_support
