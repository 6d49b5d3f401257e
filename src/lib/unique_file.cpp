/*
 * Creates a file under a fresh random name by drawing prefix, random characters and suffix and
 * opening it with O_CREAT | O_EXCL, so an existing name makes open fail instead of being reused.
 * Names come from a per-thread Mersenne Twister seeded from std::random_device and the process id.
 */
#include "lib/unique_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace vlk {
namespace {

constexpr unsigned MAX_UNIQUE_NAMES = 65536;
constexpr std::string_view NAME_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// One generator per thread, reseeded in a forked child so parent and child
// do not draw the same names.
std::mt19937_64& name_generator() {
  thread_local std::mt19937_64 generator;
  thread_local pid_t seeded_for = 0;
  const pid_t pid = getpid();
  if (seeded_for != pid) {
    std::random_device device;
    // The pid joins four random_device draws in the seed, so a parent and its child seed
    // differently even if the device repeats its output.
    std::seed_seq seed{device(), device(), device(), device(), static_cast<unsigned>(pid)};
    generator.seed(seed);
    seeded_for = pid;
  }
  return generator;
}

std::string draw_name(std::string_view prefix, std::string_view suffix) {
  // Both bounds are inclusive, so each of the 62 alphabet characters is equally likely.
  std::uniform_int_distribution<std::size_t> pick(0, NAME_ALPHABET.size() - 1);
  std::string name(prefix);
  for (std::size_t i = 0; i < UNIQUE_NAME_RANDOM_CHARS; ++i) name += NAME_ALPHABET[pick(name_generator())];
  name += suffix;
  return name;
}

}  // namespace

std::expected<UniqueFile, int> create_unique_file(const std::filesystem::path& dir, std::string_view prefix,
                                                  std::string_view suffix, mode_t mode) {
  // EEXIST and EINTR draw a new name; any other errno, such as ENOENT for a missing directory,
  // ends the loop at once and is returned.
  int last_errno = EEXIST;
  for (unsigned attempt = 0; attempt < MAX_UNIQUE_NAMES; ++attempt) {
    std::filesystem::path path = dir / draw_name(prefix, suffix);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFile{fd, std::move(path)};
    last_errno = errno;
    if (last_errno != EEXIST && last_errno != EINTR) break;
  }
  return std::unexpected(last_errno);
}

bool is_unique_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace vlk
