/*
 * Defines the single settings instance and both process-wide flags with their starting values.
 */
#include "lib/settings.hpp"

namespace vlk {

ProcessSettings& process_settings_mut() {
  static ProcessSettings settings;
  return settings;
}

std::atomic<bool> OFFLINE{false};
std::atomic<bool> QUIET_BROKEN_PIPE{true};

}  // namespace vlk
