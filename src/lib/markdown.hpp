// Plain text of a Markdown document (CommonMark with tables and strikethrough).
// Link texts, code and raw HTML are kept, link targets and image descriptions
// dropped; blocks, line breaks and table cells become single spaces. The result
// is neither trimmed nor collapsed: callers pass it to truncate_text.
#pragma once

#include <string>
#include <string_view>

namespace vlk {

std::string markdown_to_text(std::string_view markdown);

}  // namespace vlk
