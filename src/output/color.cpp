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

// Escape-sequence removal, one byte at a time.
class EscapeStripper {
 public:
  explicit EscapeStripper(std::string& out) : out_(out) {}

  void feed(std::uint8_t byte) {
    switch (state_) {
      case State::Ground: ground(byte); break;
      case State::GroundC2: after_c2(byte); break;
      case State::Escape: escape(byte); break;
      case State::EscapeIntermediate: escape_intermediate(byte); break;
      case State::Csi: csi(byte); break;
      case State::String: string(byte); break;
      case State::StringEscape: string_escape(byte); break;
      case State::StringC2: string_c2(byte); break;
    }
  }

  void finish() {
    // A lone 0xC2 at the very end is not a C1 control: keep it as it was.
    if (state_ == State::GroundC2) out_.push_back('\xC2');
    state_ = State::Ground;
  }

 private:
  enum class State { Ground, GroundC2, Escape, EscapeIntermediate, Csi, String, StringEscape, StringC2 };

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

  void ground(std::uint8_t byte) {
    if (byte == ESC) {
      state_ = State::Escape;
    } else if (byte == 0xC2) {
      state_ = State::GroundC2;  // may be a C1 control (U+0080..U+009F)
    } else if ((byte < 0x20 && !kept_white_space(byte)) || byte == 0x7F) {
      // other control characters vanish
    } else {
      out_.push_back(static_cast<char>(byte));
    }
  }

  void after_c2(std::uint8_t byte) {
    state_ = State::Ground;
    if (byte < 0x80 || byte > 0x9F) {
      out_.push_back('\xC2');
      ground(byte);
      return;
    }
    // A C1 control, encoded as UTF-8: dropped, and the 8-bit forms of CSI
    // and of the string introducers swallow their sequence too.
    if (byte == 0x9B) state_ = State::Csi;
    else if (byte == 0x90 || byte == 0x98 || byte == 0x9D || byte == 0x9E || byte == 0x9F) state_ = State::String;
  }

  // A control character met inside a sequence: a terminal would act on it
  // and carry on with the sequence, CAN and SUB abort the sequence, ESC
  // starts a new one. Returns false for any other byte.
  bool control_inside_sequence(std::uint8_t byte) {
    if (byte == ESC) {
      state_ = State::Escape;
    } else if (byte == CAN || byte == SUB) {
      state_ = State::Ground;
    } else if (byte < 0x20) {
      if (kept_white_space(byte)) out_.push_back(static_cast<char>(byte));
    } else if (byte != 0x7F) {
      return false;
    }
    return true;
  }

  // A byte that cannot belong to the sequence ends it and is read afresh.
  void abandon_sequence(std::uint8_t byte) {
    state_ = State::Ground;
    ground(byte);
  }

  void escape(std::uint8_t byte) {
    if (control_inside_sequence(byte)) return;
    if (byte == '[') state_ = State::Csi;
    else if (opens_string(byte)) state_ = State::String;
    else if (byte >= 0x20 && byte <= 0x2F) state_ = State::EscapeIntermediate;
    else if (byte >= 0x30 && byte <= 0x7E) state_ = State::Ground;
    else abandon_sequence(byte);
  }

  void escape_intermediate(std::uint8_t byte) {
    if (control_inside_sequence(byte)) return;
    if (byte >= 0x20 && byte <= 0x2F) return;
    if (byte >= 0x30 && byte <= 0x7E) state_ = State::Ground;
    else abandon_sequence(byte);
  }

  void csi(std::uint8_t byte) {
    if (control_inside_sequence(byte)) return;
    if (byte >= 0x20 && byte <= 0x3F) return;  // parameters and intermediates
    if (byte >= 0x40 && byte <= 0x7E) state_ = State::Ground;  // final byte
    else abandon_sequence(byte);
  }

  void string(std::uint8_t byte) {
    if (byte == BEL || byte == CAN || byte == SUB) state_ = State::Ground;
    else if (byte == ESC) state_ = State::StringEscape;
    else if (byte == 0xC2) state_ = State::StringC2;
  }

  void string_escape(std::uint8_t byte) {
    if (byte == '\\') {
      state_ = State::Ground;  // ST
      return;
    }
    // An escape inside the string ends it and starts a sequence of its own.
    state_ = State::Escape;
    escape(byte);
  }

  void string_c2(std::uint8_t byte) {
    if (byte == 0x9C) {
      state_ = State::Ground;  // 8-bit ST
      return;
    }
    state_ = State::String;
    string(byte);
  }

  std::string& out_;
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
  EscapeStripper stripper(out);
  for (const char c : text) stripper.feed(static_cast<std::uint8_t>(c));
  stripper.finish();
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
