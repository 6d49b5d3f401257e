// Test helpers for code that prints: capture what a standard stream receives,
// pretend it is (or is not) a terminal, set the process-wide output settings
// and environment variables for one test, and restore everything afterwards.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lib/settings.hpp"
#include "output/stream.hpp"

namespace vlk::output_testing {

// Sends one stream's writes into a temporary file for the capture's life.
class OutputCapture {
 public:
  explicit OutputCapture(StdStream stream, std::optional<bool> terminal = false);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Everything written so far.
  std::string text() const;

 private:
  StdStream stream_;
  std::FILE* file_;
};

// Sets the output settings for a test; the previous ones come back after.
class OutputSettingsScope {
 public:
  OutputSettingsScope(StatusMode mode, bool unicode = true, bool stderr_color = false);
  ~OutputSettingsScope();
  OutputSettingsScope(const OutputSettingsScope&) = delete;
  OutputSettingsScope& operator=(const OutputSettingsScope&) = delete;

 private:
  ProcessSettings saved_;
};

// Sets (or with nullopt removes) environment variables; restores them after.
class EnvScope {
 public:
  EnvScope() = default;
  ~EnvScope();
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

  EnvScope& set(const char* name, std::optional<std::string> value);

 private:
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved_;
};

// The colour variables all unset, for tests that need a known start.
void clear_color_environment(EnvScope& env);

}  // namespace vlk::output_testing
