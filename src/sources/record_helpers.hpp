// Field rules that several source adapters share when they turn an answer
// into records: the UNIX-time calendar day, the Markdown description and the
// first of several places that holds a field.
// Pure functions; nothing here fails beyond allocation.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dataset.hpp"

namespace vlk {

// Times above this are milliseconds since 1970-01-01 00:00 UTC; the others
// are seconds. (1e11 seconds lies in the year 5138, 1e11 ms in 1973.)
inline constexpr std::uint64_t UNIX_MILLISECONDS_ABOVE = 100'000'000'000;

// The UTC calendar day of a UNIX time as "YYYY-MM-DD" (proleptic Gregorian);
// nothing for a day after 9999-12-31, which four year digits cannot write
// and which no real update time reaches (a time in microseconds read as
// milliseconds lands there).
std::optional<std::string> unix_day(std::uint64_t time);

// The record with its description taken from a Markdown text: the plain text
// through Dataset::with_description. Nothing, or Markdown that leaves no
// text, leaves the description empty.
Dataset with_markdown_description(Dataset record, std::optional<std::string_view> markdown);

// json_str (json_u64) of the first pointer, in the order given, that reads
// as one; nothing when none does.
std::optional<std::string> first_json_str(const nlohmann::json& value,
                                          std::initializer_list<std::string_view> pointers);
std::optional<std::uint64_t> first_json_u64(const nlohmann::json& value,
                                            std::initializer_list<std::string_view> pointers);

}  // namespace vlk
