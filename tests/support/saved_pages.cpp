/*
 * Reads a saved page with a cap of 64 MiB (64 << 20 bytes). A failed read is a non-fatal test
 * failure and gives an empty string, so the test goes on.
 */
#include "support/saved_pages.hpp"

#include <gtest/gtest.h>

#include "lib/file_read.hpp"
#include "support/test_data.hpp"

namespace vlk::testing_support {

std::string saved_page(std::string_view name) {
  const std::filesystem::path path = test_data_dir() / "pages" / std::string(name);
  auto text = read_regular_file(path, std::uint64_t{64} << 20);
  if (!text) ADD_FAILURE() << "cannot read " << path;
  return text.value_or(std::string());
}

}  // namespace vlk::testing_support
