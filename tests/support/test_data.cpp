/*
 * The path comes from VELKARIS_TEST_DATA_DIR at build time and is made once.
 */
#include "support/test_data.hpp"

namespace vlk::testing_support {

const std::filesystem::path& test_data_dir() {
  static const std::filesystem::path dir{VELKARIS_TEST_DATA_DIR};
  return dir;
}

}  // namespace vlk::testing_support
