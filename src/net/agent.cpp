#include "net/agent.hpp"

#include <thread>

#include "net/curl_transport.hpp"
#include "lib/ascii_case.hpp"

namespace vlk {

const std::string* ResponseHead::find(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return &value;
  }
  return nullptr;
}

void sleep_whole(std::chrono::milliseconds duration) {
  // sleep_for resumes after a signal until the whole time has passed.
  std::this_thread::sleep_for(duration);
}

Agent build_agent() {
  return Agent(std::make_shared<CurlTransport>(curl_config_from_environment()));
}

}  // namespace vlk
