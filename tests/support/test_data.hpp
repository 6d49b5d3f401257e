// Where the tests' data files live: tests/data of the source tree, fixed when
// the tests are built, so a test program runs the same from CTest, from a
// shell or from a debugger.
#pragma once

#include <filesystem>

namespace vlk::testing_support {

const std::filesystem::path& test_data_dir();

}  // namespace vlk::testing_support
