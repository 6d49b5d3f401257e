// One HTTP request under construction. Start it from a template
// (`from_default`: 15 s for the whole exchange; `from_catalog`: 90 s), add
// query pairs and headers with the builders, which chain and never merge,
// replace or sort entries, then hand it to `send` or `get_json`.
//
// A caller that adds the user's own credential sets `credentialed`; the
// builders never touch it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/agent.hpp"

namespace vlk {

inline constexpr std::chrono::seconds DEFAULT_REQUEST_TIMEOUT{15};
inline constexpr std::chrono::seconds CATALOG_REQUEST_TIMEOUT{90};

struct Request {
  std::string url;             // absolute; may already carry a query string
  TextPairs query_pairs;       // sent in order after the address's own query
  HeaderList headers;          // in order; a name may occur more than once
  std::chrono::nanoseconds timeout;
  std::optional<nlohmann::json> body;  // sent only with `post`
  Agent agent;
  bool post = false;
  bool credentialed = false;

  static Request from_default(const Agent& agent, std::string url);
  static Request from_catalog(const Agent& agent, std::string url);

  Request& query(std::string_view key, std::string_view value) &;
  Request&& query(std::string_view key, std::string_view value) &&;
  Request& query_u64(std::string_view key, std::uint64_t value) &;
  Request&& query_u64(std::string_view key, std::uint64_t value) &&;
  Request& header(std::string_view name, std::string_view value) &;
  Request&& header(std::string_view name, std::string_view value) &&;
  // Appends ("Authorization", value).
  Request& authorization(std::string value) &;
  Request&& authorization(std::string value) &&;
};

// Percent-encodes every byte but ASCII letters, digits and !()*-._~.
std::string percent_encode(std::string_view bytes);

// The address with the query pairs appended, as it goes on the wire.
std::string url_with_query(const Request& request);

}  // namespace vlk
