// Process-wide settings fixed once by the program start, before any other
// thread exists, and only read afterwards. Everything here is trivially
// destructible: source threads may still read it while the process exits.
#pragma once

#include <atomic>
#include <cstdint>

namespace vlk {

enum class StatusMode : std::uint8_t { Quiet = 0, Plain = 1, Live = 2, Json = 3 };
enum class ColorChoice : std::uint8_t { Auto = 0, Always = 1, Never = 2 };

// How long a connection may take to open unless --connect-timeout says.
inline constexpr std::uint64_t DEFAULT_CONNECT_TIMEOUT_S = 10;

struct ProcessSettings {
  StatusMode status_mode = StatusMode::Plain;
  bool unicode = true;        // glyphs allowed (false under --plain)
  bool stderr_color = false;  // status lines and bars on stderr are styled
  std::uint64_t connect_timeout_s = DEFAULT_CONNECT_TIMEOUT_S;
  // --cache-dir / VELKARIS_CACHE_DIR; nullptr when not given. Points at
  // storage that lives until the process ends.
  const char* cache_dir_override = nullptr;
  // VELKARIS_CACHE_MAX_MB in bytes; 0 while unset.
  std::uint64_t cache_budget_bytes = 0;
};

// Written by the start-up code only.
ProcessSettings& process_settings_mut();
inline const ProcessSettings& process_settings() { return process_settings_mut(); }

// --offline: set by the dispatcher before anything is sent; never cleared.
extern std::atomic<bool> OFFLINE;

// Whether a broken pipe on our own output ends the process quietly (true
// except under `mcp`, where a closed stdout is an error the server handles).
extern std::atomic<bool> QUIET_BROKEN_PIPE;

// What every command receives from the program start.
struct RunSettings {
  bool json = false;
  bool plain = false;
  bool progress = true;
  std::uint8_t verbosity = 1;  // 0 quiet, 1 normal, 2 verbose
  ColorChoice color = ColorChoice::Auto;
};

}  // namespace vlk
