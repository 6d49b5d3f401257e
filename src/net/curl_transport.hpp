// The libcurl transport behind the real agent. Each thread runs its
// exchanges on an easy handle of its own (kept for the thread's life, so
// connections to a host are reused by later requests of that thread).
// Redirects are followed here, not by libcurl, so that every hop's head is
// seen and a request carrying the user's credential never takes its headers
// to another origin.
#pragma once

#include <optional>
#include <string>

#include "lib/settings.hpp"
#include "net/agent.hpp"

namespace vlk {

struct CurlConfig {
  std::string user_agent;
  long connect_timeout_ms = static_cast<long>(DEFAULT_CONNECT_TIMEOUT_S * 1000);
  std::string proxy;                    // empty: no proxy at all
  std::optional<std::string> no_proxy;  // hosts that skip the proxy
  std::optional<std::string> ca_file;   // replaces the default root bundle
  std::optional<std::string> ca_dir;    // replaces the default root directory
};

// The configuration of this run from the process settings and the
// environment (proxy and root-certificate variables).
CurlConfig curl_config_from_environment();

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(CurlConfig config) : config_(std::move(config)) {}
  std::expected<Response, ClientError> perform(const WireRequest& request, const HeadCheck& head_check) override;

 private:
  CurlConfig config_;
};

}  // namespace vlk
