// Colour decisions and the colour-aware writer.
//
// `auto_color` is the automatic decision for one stream, from NO_COLOR,
// CLICOLOR_FORCE, CLICOLOR, whether the stream is a terminal, TERM and CI, in
// that order. `color_writer` wraps a standard stream: it passes bytes as they
// are when colour is on, and otherwise removes every whole escape sequence
// (CSI such as ESC [ ... m, OSC such as ESC ] ... ESC \, and the other string
// and two-byte escapes) and nothing else: every other byte, control
// characters and UTF-8 included, passes as it is.
#pragma once

#include <string>
#include <string_view>

#include "lib/error.hpp"
#include "lib/settings.hpp"
#include "output/stream.hpp"

namespace vlk {

bool auto_color(StdStream stream);

// The colour rules with the terminal test already made, reading the
// environment for the rest.
bool color_rules(bool stream_is_terminal);

// Whether a writer over `stream` with `choice` keeps escape sequences.
bool keeps_color(StdStream stream, ColorChoice choice);

// `text` without its whole escape sequences. Only ESC opens one; a sequence
// cut short by a byte that cannot belong to it, or by the end of the text,
// stays as it was, so no lone control character swallows the text after it.
std::string strip_escapes(std::string_view text);

class ColorWriter {
 public:
  ColorWriter(StdStream stream, bool keep_color) : stream_(stream), keep_color_(keep_color) {}

  // One call is one write of the (possibly stripped) bytes.
  Status write(std::string_view bytes) const;

  StdStream stream() const { return stream_; }
  bool keeps_color() const { return keep_color_; }

 private:
  StdStream stream_;
  bool keep_color_;
};

ColorWriter color_writer(StdStream stream, ColorChoice choice);

}  // namespace vlk
