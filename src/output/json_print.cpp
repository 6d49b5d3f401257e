/*
 * Lays out compact JSON for stdout in one pass that inserts line breaks and two-space indentation,
 * tracking string literals so their bytes pass untouched. render_json_document and print_json_text
 * choose that layout only when stdout is a terminal. print_json serializes compactly first, then
 * goes through print_json_text.
 */
#include "output/json_print.hpp"

#include <fmt/format.h>

#include "lib/json_parse.hpp"
#include "output/color.hpp"
#include "output/stream.hpp"

namespace vlk {
namespace {

void append_newline_indent(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * 2, ' ');
}

}  // namespace

std::string indent_compact_json(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() * 2);
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  // For {"a":[1,2]}, this yields "{", then "\"a\": [" one level in, 1 and 2 two levels in, then
  // each closer back out, each on its own line.
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (in_string) {
      out.push_back(c);
      // The escaped flag keeps a backslashed quote or backslash inside the string, so only an
      // unescaped quote ends it.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        out.push_back(c);
        break;
      case '{':
      case '[':
        out.push_back(c);
        // An empty object or array stays together as {} or [] without a line break or a depth
        // change.
        if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
          out.push_back(compact[++i]);
        } else {
          append_newline_indent(out, ++depth);
        }
        break;
      case '}':
      case ']':
        // Depth stops at zero, even on an unmatched closer.
        append_newline_indent(out, depth > 0 ? --depth : 0);
        out.push_back(c);
        break;
      case ',':
        out.push_back(c);
        append_newline_indent(out, depth);
        break;
      case ':':
        out.append(": ");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}


std::string render_json_document(const nlohmann::json& value, bool on_terminal) {
  const std::string compact = dump_json(value, -1);
  return on_terminal ? indent_compact_json(compact) : compact;
}

Status print_json_text(ColorChoice color, std::string_view compact) {
  const ColorWriter writer = color_writer(StdStream::Stdout, color);
  const bool on_terminal = is_terminal(StdStream::Stdout);
  return writer.write(fmt::format("{}\n", on_terminal ? indent_compact_json(compact) : std::string(compact)));
}

Status print_json(ColorChoice color, const nlohmann::json& value) { return print_json_text(color, dump_json(value, -1)); }

}  // namespace vlk
