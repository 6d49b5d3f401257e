#include "support/saved_pages.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "lib/file_read.hpp"

namespace vlk::testing_support {

std::string saved_page(std::string_view name) {
  const char* data_dir = std::getenv("VELKARIS_TEST_DATA");
  if (data_dir == nullptr) {
    ADD_FAILURE() << "VELKARIS_TEST_DATA names tests/data";
    return {};
  }
  const std::filesystem::path path = std::filesystem::path(data_dir) / "pages" / std::string(name);
  auto text = read_regular_file(path, std::uint64_t{64} << 20);
  if (!text) ADD_FAILURE() << "cannot read " << path;
  return text.value_or(std::string());
}

}  // namespace vlk::testing_support
