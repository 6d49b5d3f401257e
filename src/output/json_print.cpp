#include "output/json_print.hpp"

#include <fmt/format.h>

#include "lib/json_parse.hpp"
#include "output/color.hpp"
#include "output/stream.hpp"

namespace vlk {

std::string render_json_document(const nlohmann::json& value, bool on_terminal) {
  return dump_json(value, on_terminal ? 2 : -1);
}

Status print_json(ColorChoice color, const nlohmann::json& value) {
  const ColorWriter writer = color_writer(StdStream::Stdout, color);
  const std::string text = render_json_document(value, is_terminal(StdStream::Stdout));
  return writer.write(fmt::format("{}\n", text));
}

}  // namespace vlk
