// Small saved pages of the page-reading sources, kept in tests/data/pages/.
// The end-to-end tests serve the same files through the fixture proxy.
#pragma once

#include <string>
#include <string_view>

namespace vlk::testing_support {

// The bytes of tests/data/pages/<name>; the test fails (and an empty text
// comes back) when the file cannot be read.
std::string saved_page(std::string_view name);

}  // namespace vlk::testing_support
