/*
 * Implements the shared record-field helpers. It turns a UNIX time into a calendar-day string,
 * attaches a plain-text description made from Markdown, and reads the first of several JSON
 * pointers that yields a string or an unsigned number.
 */
#include "sources/record_helpers.hpp"

#include <chrono>

#include <fmt/format.h>

#include "lib/json_read.hpp"
#include "lib/markdown.hpp"

namespace vlk {

namespace {

// The last day whose year has four digits. Past it, year_month_day would
// also wrap its 16-bit year into plausible-looking dates.
constexpr std::uint64_t LAST_FOUR_DIGIT_DAY =
    static_cast<std::uint64_t>(std::chrono::sys_days{std::chrono::year{9999} / 12 / 31}.time_since_epoch().count());

}  // namespace

std::optional<std::string> unix_day(std::uint64_t time) {
  // Example: 1,700,000,000,000 is above the threshold, so it is read as milliseconds and becomes
  // 1,700,000,000 seconds. The value 1,700,000,000 itself stays as seconds. Both give day 19,675
  // after the division below.
  const std::uint64_t seconds = time > UNIX_MILLISECONDS_ABOVE ? time / 1000 : time;
  const std::uint64_t days_since_epoch = seconds / 86'400;
  // The check comes before sys_days is built, so the int64 cast and the year conversion stay in
  // range. Even the largest uint64 input gives nothing rather than a wrapped date.
  if (days_since_epoch > LAST_FOUR_DIGIT_DAY) return std::nullopt;
  const auto days = std::chrono::sys_days{std::chrono::days{static_cast<std::int64_t>(days_since_epoch)}};
  const std::chrono::year_month_day day{days};
  // Every field is zero-padded, so time 0 gives "1970-01-01".
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

Dataset with_markdown_description(Dataset record, std::optional<std::string_view> markdown) {
  // Without Markdown, the record is returned as given and with_description is not called.
  if (!markdown) return record;
  const std::string text = markdown_to_text(*markdown);
  return std::move(record).with_description(text);
}

std::optional<std::string> first_json_str(const nlohmann::json& value,
                                          std::initializer_list<std::string_view> pointers) {
  for (std::string_view pointer : pointers) {
    // The first pointer that json_str accepts wins, and later pointers are not read. An empty list
    // gives nothing. first_json_u64 below follows the same rule with json_u64.
    if (auto text = json_str(value, pointer)) return text;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> first_json_u64(const nlohmann::json& value,
                                            std::initializer_list<std::string_view> pointers) {
  for (std::string_view pointer : pointers) {
    if (auto number = json_u64(value, pointer)) return number;
  }
  return std::nullopt;
}

}  // namespace vlk
