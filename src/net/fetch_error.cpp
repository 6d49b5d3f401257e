/*
 * Renders a FetchError two ways. fmt gives a short display sentence for each kind, filling in the
 * text or number that kind carries. fmt_debug gives the kind's name followed by its payload, with
 * text as a JSON string and numbers as they are.
 */
#include "net/fetch_error.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "lib/json_parse.hpp"

namespace vlk {

std::string FetchError::fmt() const {
  switch (kind_) {
    case Kind::Unreachable: return fmt::format("unreachable ({})", text_);
    case Kind::Certificate: return fmt::format("could not verify the certificate ({})", text_);
    case Kind::Timeout: return "timed out";
    case Kind::Stopped: return "stopped by the search deadline";
    case Kind::ConnectLimit: return fmt::format("did not connect within --connect-timeout ({} s)", number_);
    case Kind::RateLimited: return "rate limited by the source";
    case Kind::Unauthorized: return fmt::format("rejected the credentials (HTTP {})", number_);
    case Kind::Refused: return fmt::format("refused the request (HTTP {})", number_);
    case Kind::Status: return fmt::format("answered HTTP {}", number_);
    case Kind::Blocked: return "sent a challenge page instead of results";
    case Kind::Shape: return fmt::format("returned an unexpected shape: {}", text_);
    case Kind::Offline: return "not asked (--offline)";
  }
  // A value outside the listed kinds gives empty text.
  return {};
}

std::string FetchError::fmt_debug() const {
  // Indexed by the enum's value, so this order must follow Kind from 0 to 11.
  static constexpr const char* names[] = {
      "Unreachable", "Certificate", "Timeout", "Stopped",  "ConnectLimit", "RateLimited",
      "Unauthorized", "Refused",    "Status",  "Blocked",  "Shape",        "Offline"};
  const char* name = names[static_cast<std::size_t>(kind_)];
  switch (kind_) {
    case Kind::Unreachable:
    case Kind::Certificate:
    case Kind::Shape:
      // JSON encoding quotes and escapes the text: Shape with text a"b prints Shape("a\"b").
      return fmt::format("{}({})", name, dump_json(nlohmann::json(text_)));
    case Kind::ConnectLimit:
    case Kind::Unauthorized:
    case Kind::Refused:
    case Kind::Status:
      return fmt::format("{}({})", name, number_);
    default:
      // Kinds without a payload print only their name.
      return name;
  }
}

}  // namespace vlk
