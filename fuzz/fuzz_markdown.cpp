// Arbitrary bytes as Markdown, then on to truncate_text as every caller does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/markdown.hpp"
#include "lib/text.hpp"
#include "lib/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Keep single inputs small enough that slow cases show as slow, not as hangs.
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string plain = vlk::markdown_to_text(text);
  if (!vlk::is_valid_utf8(plain)) __builtin_trap();
  (void)vlk::truncate_text(plain, 320);
  return 0;
}
