// Putting text into roff safely: every backslash becomes "\e" and then every
// hyphen-minus "\-", and a line that would start with "." or "'" (a request
// to roff) is guarded with "\&". Paragraphs become text lines separated by
// a paragraph macro, the lines of one paragraph by ".br"; no line is left
// empty.
#pragma once

#include <string>
#include <string_view>

namespace vlk {

// The two-pass escape alone.
std::string roff_escape(std::string_view text);

// One escaped and guarded text line (line breaks inside become spaces), for
// no-fill blocks where each line stands as written.
std::string roff_line(std::string_view text);

// The same text for fill mode, broken at spaces into input lines of at most
// 80 bytes where the words allow (roff joins them again), without the final
// line feed.
std::string roff_fill(std::string_view text);

// Text with "\n\n" between paragraphs and "\n" inside them, as roff lines,
// each ending with a line feed; `between` separates paragraphs (".PP" at the
// margin, ".IP" inside an indented item).
std::string roff_paragraphs(std::string_view text, std::string_view between = ".PP");

// "\fB...\fR" and "\fI...\fR" around escaped text.
std::string roff_bold(std::string_view text);
std::string roff_italic(std::string_view text);

}  // namespace vlk
