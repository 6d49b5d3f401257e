/*
 * Builds human status lines or compact JSON event lines and writes them to stderr through
 * status_writer, choosing the form by the process-wide status mode read at each call. The stage,
 * ok and warning helpers differ only in event name, indent, glyph and style.
 */
#include "output/status.hpp"

#include <fmt/format.h>

#include "lib/json_parse.hpp"
#include "lib/settings.hpp"

namespace vlk {

ColorWriter status_writer() { return ColorWriter(StdStream::Stderr, process_settings().stderr_color); }

const char* glyph_text(const Glyph& glyph) { return glyph.pick(process_settings().unicode); }

std::string styled_glyph(const Glyph& glyph, const Style& style) {
  const char* bare = glyph_text(glyph);
  return process_settings().stderr_color ? style.paint(bare) : std::string(bare);
}

nlohmann::json event_object(std::string_view event, std::string_view message) {
  nlohmann::json object = nlohmann::json::object();
  // Insertion order does not matter here, because nlohmann::json objects keep their keys sorted,
  // so schema comes out last.
  object["schema"] = EVENTS_SCHEMA_ID;
  object["event"] = std::string(event);
  object["message"] = std::string(message);
  return object;
}

std::string event_line(const nlohmann::json& event) { return dump_json(event) + "\n"; }

// In JSON mode the indent and glyph are not written; only the event name and the message reach the
// object. Write failures are discarded by the void casts.
void emit_event(std::string_view event, std::string_view indent, std::string_view glyph, std::string message) {
  switch (process_settings().status_mode) {
    case StatusMode::Quiet:
      return;
    case StatusMode::Plain:
    case StatusMode::Live:
      (void)status_writer().write(fmt::format("{}{} {}\n", indent, glyph, message));
      return;
    case StatusMode::Json:
      (void)status_writer().write(event_line(event_object(event, message)));
      return;
  }
}

void status_stage(std::string message) {
  emit_event("stage", "", styled_glyph(STAGE_GLYPH, STAGE_STYLE), std::move(message));
}

void status_ok(std::string message) {
  emit_event("ok", "  ", styled_glyph(OK_GLYPH, OK_STYLE), std::move(message));
}

void warn(std::string message) {
  emit_event("warning", "  ", styled_glyph(WARNING_GLYPH, WARNING_STYLE), std::move(message));
}

// The view is copied into a string because warn takes ownership of its message.
void status_warning(std::string_view message) { warn(std::string(message)); }

}  // namespace vlk
