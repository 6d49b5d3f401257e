// Status lines and JSON event lines on stderr.
//
// By the process-wide status mode: quiet prints nothing; plain and live print
// "{indent}{glyph} {message}\n"; JSON prints one compact event line with sorted
// keys ({"event":..,"message":..,"schema":"velkaris-events/1"}). Everything
// goes through `status_writer`, which keeps styles exactly when STDERR_COLOR
// is set, so `--color always` styles the glyphs even through a pipe.
// Write errors are dropped. Safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "output/color.hpp"
#include "output/style.hpp"

namespace vlk {

inline constexpr const char* EVENTS_SCHEMA_ID = "velkaris-events/1";

// A glyph and its ASCII twin for --plain.
struct Glyph {
  const char* unicode;
  const char* ascii;
  constexpr const char* pick(bool use_unicode) const { return use_unicode ? unicode : ascii; }
};

inline constexpr Glyph STAGE_GLYPH{"\u25B8", ">"};
inline constexpr Glyph OK_GLYPH{"\u2713", "+"};
inline constexpr Glyph WARNING_GLYPH{"\u26A0", "!"};
inline constexpr Glyph BULLET_GLYPH{"\u25C6", "*"};

// The stderr writer of status, event and detail lines: it keeps styles when
// STDERR_COLOR is set and strips them when it is not.
ColorWriter status_writer();

// The glyph for the current UNICODE setting.
const char* glyph_text(const Glyph& glyph);
// That glyph wrapped in `style` when STDERR_COLOR is set, else bare.
std::string styled_glyph(const Glyph& glyph, const Style& style);

// {"event":event,"message":message,"schema":"velkaris-events/1"}
nlohmann::json event_object(std::string_view event, std::string_view message);
// The object compact, plus "\n"; never throws (bad UTF-8 becomes U+FFFD).
std::string event_line(const nlohmann::json& event);

// Writes one status or event line by the status mode (see above).
void emit_event(std::string_view event, std::string_view indent, std::string_view glyph, std::string message);

void status_stage(std::string message);          // "▸ msg"  (stage)
void status_ok(std::string message);             // "  ✓ msg" (ok)
void warn(std::string message);                  // "  ⚠ msg" (warning)
void status_warning(std::string_view message);   // the same as warn

}  // namespace vlk
