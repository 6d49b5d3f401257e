/*
 * Works out the usable terminal width, wraps text into lines by counting Unicode characters, wraps
 * URLs in OSC 8 escapes when colour is on for stdout, and records which of two names the program
 * was started under. split_words feeds wrap_text, and has_control_byte guards hyperlink. file_stem
 * feeds program_name_for, whose answer set_program_name_from_argv0 stores for program_name to
 * read.
 */
#include "output/terminal.hpp"

#include <atomic>
#include <cstdlib>
#include <limits>

#include "lib/unicode.hpp"
#include "output/color.hpp"
#include "output/stream.hpp"
#include "lib/env.hpp"
#include "lib/decimal.hpp"

namespace vlk {
namespace {

// The pointer is atomic so that program_name may read it from any thread; it only ever holds
// string literals, which live for the whole program.
std::atomic<const char*> current_program_name{"velkaris"};

struct Word {
  std::string_view text;
  // This counts Unicode scalar values, not bytes, so a multibyte character counts as one toward
  // the wrap width.
  std::uint64_t chars;
};

// Leading, trailing and repeated white space produce no empty words, and each word is a view into
// text. The loop relies on decode_utf8 moving pos past each character it reads.
std::vector<Word> split_words(std::string_view text) {
  std::vector<Word> words;
  std::size_t pos = 0;
  std::size_t start = 0;
  std::uint64_t chars = 0;
  bool in_word = false;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (is_white_space(decode_utf8(text, pos))) {
      if (in_word) words.push_back({text.substr(start, at - start), chars});
      in_word = false;
    } else {
      if (!in_word) start = at, chars = 0;
      in_word = true;
      ++chars;
    }
  }
  if (in_word) words.push_back({text.substr(start), chars});
  return words;
}

// Catches C0 controls and DEL, which include the ESC and BEL bytes that can end an OSC sequence,
// plus C1 controls written in UTF-8 as 0xC2 followed by 0x80..0x9F.
bool has_control_byte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // C1 controls, U+0080..U+009F
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

// The last path component of argv[0] without its extension; empty when
// there is none.
std::string_view file_stem(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Trailing slashes are already gone, so /usr/bin/vlk.exe/ yields the name vlk.exe and then the
  // stem vlk.
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  // A leading dot is not an extension, so .vlk stays .vlk.
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

}  // namespace

std::optional<std::uint64_t> parse_columns(std::string_view text) {
  const auto number = read_decimal(text, false);
  if (!number) return std::nullopt;
  return number->magnitude;
}

std::optional<std::uint64_t> terminal_width() {
  if (!is_terminal(StdStream::Stdout)) return std::nullopt;
  // A COLUMNS value that does not parse falls through to the window sizes instead of ending the
  // search.
  if (const auto columns = env_value("COLUMNS")) {
    if (auto parsed = parse_columns(*columns)) return parsed;
  }
  // Stderr and stdin are tried when stdout is a terminal that reports no usable size.
  for (const StdStream stream : {StdStream::Stdout, StdStream::Stderr, StdStream::Stdin}) {
    if (!is_terminal(stream)) continue;
    if (const auto size = window_size(stream)) return size->cols;
  }
  return std::nullopt;
}

std::vector<std::string> wrap_text(std::string_view text, std::optional<std::uint64_t> width) {
  if (!width) return {std::string(text)};
  std::vector<std::string> lines;
  std::string line;
  std::uint64_t line_chars = 0;
  for (const Word& word : split_words(text)) {
    // An empty line takes the next word whole, however long, so an overlong word stands alone and
    // uncut.
    if (line_chars == 0) {
      line.assign(word.text);
      line_chars = word.chars;
    } else if (line_chars + 1 + word.chars > *width) {
      lines.push_back(std::move(line));
      line.assign(word.text);
      line_chars = word.chars;
    } else {
      line += ' ';
      line += word.text;
      line_chars += 1 + word.chars;
    }
  }
  if (line_chars > 0) lines.push_back(std::move(line));
  // Empty or all-white-space text still yields one empty line.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::string hyperlink(ColorChoice color, std::string_view url) {
  const bool linked = is_terminal(StdStream::Stdout) &&
                      (color == ColorChoice::Always || (color == ColorChoice::Auto && auto_color(StdStream::Stdout)));
  // A control byte in the target could close the escape early and smuggle
  // in a sequence of its own; such a URL is shown bare.
  if (!linked || has_control_byte(url)) return std::string(url);
  // The link opens with ESC ]8;; and the target, closed by the string terminator ESC backslash.
  // The URL follows as the visible text, and an empty OSC 8 ends the link.
  std::string out = "\x1b]8;;";
  out += url;
  out += "\x1b\\";
  out += url;
  out += "\x1b]8;;\x1b\\";
  return out;
}

const char* program_name_for(const char* argv0) {
  // Any stem other than exactly vlk, including one that is not valid UTF-8, gives the long name.
  if (argv0 == nullptr) return "velkaris";
  const std::string_view stem = file_stem(argv0);
  return (is_valid_utf8(stem) && stem == "vlk") ? "vlk" : "velkaris";
}

void set_program_name_from_argv0(const char* argv0) { current_program_name.store(program_name_for(argv0)); }

const char* program_name() { return current_program_name.load(); }

}  // namespace vlk
