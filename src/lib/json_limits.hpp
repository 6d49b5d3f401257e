// The limits every JSON reader of ours holds a text to, and the words of their
// refusals: the tree parser and the cache's streaming reader both refuse
// through these, so one fault reads the same whichever reader met it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlk {

// Deep enough for any answer or cache file we have seen; shallow enough that
// code walking a parsed value recursively cannot run out of stack.
inline constexpr std::size_t JSON_MAX_DEPTH = 128;

// "nesting deeper than 128 levels", then " at <place>" when the reader knows
// where (a place like "line 1 column 129"); an empty place leaves it out.
std::string too_deep_refusal(std::string_view place = {});

// "duplicate member name", then " at <place>" as above.
std::string duplicate_member_refusal(std::string_view place = {});

}  // namespace vlk
