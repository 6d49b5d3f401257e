#include "output/color.hpp"
#include "lib/env.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vlk {
namespace {

bool env_set(const char* name) { return env_value(name).has_value(); }

bool env_non_empty(const char* name) {
  const auto value = env_value(name);
  return value && !value->empty();
}

bool env_equals(const char* name, std::string_view expected) { return env_value(name) == expected; }

// Escape-sequence removal, one byte at a time over the whole text. A
// sequence leaves the text only once it is whole; one that meets a byte that
// cannot belong to it, or the end of the text, was never a sequence, and its
// bytes are given back as they were.
class EscapeStripper {
 public:
  EscapeStripper(std::string_view text, std::string& out) : text_(text), out_(out) {}

  void run() {
    for (;;) {
      while (next_ < text_.size()) feed(static_cast<std::uint8_t>(text_[next_++]));
      if (state_ == State::Ground) return;
      give_back_sequence();
    }
  }

 private:
  enum class State { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };

  static constexpr std::uint8_t ESC = 0x1B;
  static constexpr std::uint8_t BEL = 0x07;
  static constexpr std::uint8_t CAN = 0x18;
  static constexpr std::uint8_t SUB = 0x1A;

  static bool kept_white_space(std::uint8_t byte) {
    return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
  }
  // ESC P (DCS), ESC X (SOS), ESC ] (OSC), ESC ^ (PM), ESC _ (APC) open a
  // string that runs until BEL or ST.
  static bool opens_string(std::uint8_t byte) {
    return byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_';
  }

  void feed(std::uint8_t byte) {
    switch (state_) {
      case State::Ground: ground(byte); break;
      case State::Escape: escape(byte); break;
      case State::EscapeIntermediate: escape_intermediate(byte); break;
      case State::Csi: csi(byte); break;
      case State::String: string(byte); break;
      case State::StringEscape: string_escape(byte); break;
    }
  }

  // Only ESC opens a sequence. A C1 control in UTF-8 text is one character
  // like any other, and so are the other control characters: taking U+009B
  // or U+009D for an opener would swallow the text that follows them.
  void ground(std::uint8_t byte) {
    if (byte != ESC) {
      out_.push_back(static_cast<char>(byte));
      return;
    }
    sequence_start_ = next_ - 1;
    output_mark_ = out_.size();
    state_ = State::Escape;
  }

  // The sequence begun at sequence_start_ is not one: its ESC goes out as
  // it came, and the bytes after it are read again as text.
  void give_back_sequence() {
    out_.resize(output_mark_);
    out_.push_back(static_cast<char>(ESC));
    next_ = sequence_start_ + 1;
    state_ = State::Ground;
  }

  // A control character met inside a sequence: a terminal would act on it
  // and carry on with the sequence, so white space stays and the sequence
  // goes on. CAN and SUB cancel the sequence, a complete form of its own. A
  // new ESC leaves this sequence unfinished; read again, it opens its own.
  // Returns false for any other byte.
  bool control_inside_sequence(std::uint8_t byte) {
    if (byte == ESC) {
      give_back_sequence();
    } else if (byte == CAN || byte == SUB) {
      state_ = State::Ground;
    } else if (byte < 0x20) {
      if (kept_white_space(byte)) out_.push_back(static_cast<char>(byte));
    } else if (byte != 0x7F) {
      return false;
    }
    return true;
  }

  void escape(std::uint8_t byte) {
    if (control_inside_sequence(byte)) return;
    if (byte == '[') state_ = State::Csi;
    else if (opens_string(byte)) state_ = State::String;
    else if (byte >= 0x20 && byte <= 0x2F) state_ = State::EscapeIntermediate;
    else if (byte >= 0x30 && byte <= 0x7E) state_ = State::Ground;
    else give_back_sequence();
  }

  void escape_intermediate(std::uint8_t byte) {
    if (control_inside_sequence(byte)) return;
    if (byte >= 0x20 && byte <= 0x2F) return;
    if (byte >= 0x30 && byte <= 0x7E) state_ = State::Ground;
    else give_back_sequence();
  }

  void csi(std::uint8_t byte) {
    if (control_inside_sequence(byte)) return;
    if (byte >= 0x20 && byte <= 0x3F) return;  // parameters and intermediates
    if (byte >= 0x40 && byte <= 0x7E) state_ = State::Ground;  // final byte
    else give_back_sequence();
  }

  void string(std::uint8_t byte) {
    if (byte == BEL || byte == CAN || byte == SUB) state_ = State::Ground;
    else if (byte == ESC) state_ = State::StringEscape;
  }

  // Only ST (ESC \) ends the string with an ESC; any other escape leaves it
  // unterminated, and so not a sequence.
  void string_escape(std::uint8_t byte) {
    if (byte == '\\') state_ = State::Ground;
    else give_back_sequence();
  }

  std::string_view text_;
  std::string& out_;
  std::size_t next_ = 0;
  std::size_t sequence_start_ = 0;
  std::size_t output_mark_ = 0;
  State state_ = State::Ground;
};

}  // namespace

bool color_rules(bool stream_is_terminal) {
  if (env_non_empty("NO_COLOR")) return false;
  if (env_non_empty("CLICOLOR_FORCE")) return true;
  if (env_equals("CLICOLOR", "0")) return false;
  if (!stream_is_terminal) return false;
  if (env_set("CLICOLOR")) return true;
  const auto term = env_value("TERM");
  if (term && *term != "dumb") return true;
  if (env_set("CI")) return true;
  return false;
}

bool auto_color(StdStream stream) { return color_rules(is_terminal(stream)); }

bool keeps_color(StdStream stream, ColorChoice choice) {
  switch (choice) {
    case ColorChoice::Always: return true;
    case ColorChoice::Never: return false;
    case ColorChoice::Auto: break;
  }
  return auto_color(stream);
}

std::string strip_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  EscapeStripper(text, out).run();
  return out;
}

Status ColorWriter::write(std::string_view bytes) const {
  if (keep_color_) return write_bytes(stream_, bytes);
  return write_bytes(stream_, strip_escapes(bytes));
}

ColorWriter color_writer(StdStream stream, ColorChoice choice) {
  return ColorWriter(stream, keeps_color(stream, choice));
}

}  // namespace vlk
