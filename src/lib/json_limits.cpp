/*
 * Builds the refusal texts from JSON_MAX_DEPTH, with one helper adding the place only when a
 * reader gives one.
 */
#include "lib/json_limits.hpp"

#include <fmt/format.h>

namespace vlk {
namespace {

std::string with_place(std::string reason, std::string_view place) {
  // An empty place leaves the reason bare.
  if (!place.empty()) reason += fmt::format(" at {}", place);
  return reason;
}

}  // namespace

std::string too_deep_refusal(std::string_view place) {
  return with_place(fmt::format("nesting deeper than {} levels", JSON_MAX_DEPTH), place);
}

std::string duplicate_member_refusal(std::string_view place) {
  return with_place("duplicate member name", place);
}

}  // namespace vlk
