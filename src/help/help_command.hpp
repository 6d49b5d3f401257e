// `help [TOPIC]`: a command's full help, the environment variables or the
// exit statuses, as text on stdout; with --json the same knowledge as JSON
// documents, and without a topic the description of the whole surface.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/error.hpp"
#include "lib/settings.hpp"

namespace vlk {

Status run_help(const std::optional<std::string>& topic, bool json, ColorChoice color);

// The JSON document for a topic (nothing: the surface document).
nlohmann::json help_document(const std::optional<std::string>& topic);

// The styled text for a topic, usage lines naming `program_name`.
std::string help_text(const std::optional<std::string>& topic, std::string_view program_name,
                      std::optional<std::uint64_t> terminal_width);

}  // namespace vlk
