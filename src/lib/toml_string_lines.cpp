#include "lib/toml_string_lines.hpp"

#include <algorithm>

#include "lib/unicode.hpp"

namespace vlk {
namespace {

// toml++ ends a multi-line string at a run of three to five delimiters: one or
// two beyond the three belong to the string.
constexpr std::size_t MULTI_LINE_DELIMITER_RUN = 3;
constexpr std::size_t MULTI_LINE_DELIMITER_RUN_MAX = 5;

// A bare key's characters (TOML 1.0; toml++'s unreleased features are off).
bool is_bare_key_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

class StringLinesScan {
 public:
  explicit StringLinesScan(std::string_view text) : text_(text) {}

  std::optional<std::size_t> line_count() {
    if (text_.starts_with(UTF8_BYTE_ORDER_MARK)) at_ = UTF8_BYTE_ORDER_MARK.size();
    std::size_t count = 0;
    for (;;) {
      skip_blanks();
      if (at_end()) return count;
      if (take_line_end()) continue;
      if (skip_comment()) continue;
      if (!take_key_value()) return std::nullopt;
      ++count;
      skip_blanks();
      if (at_end()) return count;
      if (!skip_comment() && !take_line_end()) return std::nullopt;
    }
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  bool next_is(char c, std::size_t ahead = 0) const { return at_ + ahead < text_.size() && text_[at_ + ahead] == c; }

  void skip_blanks() {
    while (next_is(' ') || next_is('\t')) ++at_;
  }

  // "\n" or "\r\n". toml++ takes no other line break: a lone "\r", "\v" or
  // "\f" is an error to it.
  bool take_line_end() {
    const std::size_t length = next_is('\n') ? 1 : next_is('\r') && next_is('\n', 1) ? 2 : 0;
    at_ += length;
    return length != 0;
  }

  // A comment and the line end after it, or the rest of the text.
  bool skip_comment() {
    if (!next_is('#')) return false;
    const std::size_t line_end = text_.find('\n', at_);
    at_ = line_end == std::string_view::npos ? text_.size() : line_end + 1;
    return true;
  }

  // A dotted key makes a table, and every value must be a string.
  bool take_key_value() {
    if (!take_key()) return false;
    skip_blanks();
    if (!next_is('=')) return false;
    ++at_;
    skip_blanks();
    return take_string();
  }

  // A bare key or a quoted one. A multi-line string, which toml++ refuses as a
  // key, reads as an empty key followed by a delimiter where "=" belongs.
  bool take_key() {
    const std::size_t bare_start = at_;
    while (!at_end() && is_bare_key_byte(text_[at_])) ++at_;
    if (at_ != bare_start) return true;
    if (!next_is('"') && !next_is('\'')) return false;
    return take_one_line_string(text_[at_]);
  }

  bool take_string() {
    if (!next_is('"') && !next_is('\'')) return false;
    const char delimiter = text_[at_];
    if (next_is(delimiter, 1) && next_is(delimiter, 2)) {
      at_ += MULTI_LINE_DELIMITER_RUN;
      return take_multi_line_rest(delimiter);
    }
    return take_one_line_string(delimiter);
  }

  // From the opening delimiter through the closing one. A backslash in a
  // basic string escapes the byte after it: toml++ either reads an escape
  // that holds no delimiter or stops with an error there.
  bool take_one_line_string(char delimiter) {
    for (++at_; !at_end(); ++at_) {
      const char c = text_[at_];
      if (c == delimiter) {
        ++at_;
        return true;
      }
      if (c == '\n') return false;
      if (c == '\\' && delimiter == '"') ++at_;
    }
    return false;
  }

  // After the opening delimiters, through the closing run.
  bool take_multi_line_rest(char delimiter) {
    while (!at_end()) {
      const char c = text_[at_];
      if (c == '\\' && delimiter == '"') {
        at_ += 2;
        continue;
      }
      if (c != delimiter) {
        ++at_;
        continue;
      }
      const std::size_t run_end = std::min(text_.find_first_not_of(delimiter, at_), text_.size());
      const std::size_t run = run_end - at_;
      if (run < MULTI_LINE_DELIMITER_RUN) {
        at_ = run_end;
        continue;
      }
      at_ += std::min(run, MULTI_LINE_DELIMITER_RUN_MAX);
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::size_t> toml_string_line_count(std::string_view text) {
  return StringLinesScan(text).line_count();
}

}  // namespace vlk
