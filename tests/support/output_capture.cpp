/*
 * Each helper changes one piece of process-wide state when built or set, and puts it back in its
 * destructor. That state is a stream's redirection and terminal answer, the output settings, or
 * environment variables. Keeping a helper inside one test body means the next test sees what was
 * there before.
 */
#include "support/output_capture.hpp"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace vlk::output_testing {

OutputCapture::OutputCapture(StdStream stream, std::optional<bool> terminal)
    : stream_(stream), file_(std::tmpfile()) {
  if (file_ == nullptr) throw std::runtime_error("cannot create a temporary file for the capture");
  // The stream writes to the temporary file's descriptor until the destructor passes -1.
  stream_test_hooks::redirect(stream_, fileno(file_));
  stream_test_hooks::fake_terminal(stream_, terminal);
}

OutputCapture::~OutputCapture() {
  stream_test_hooks::redirect(stream_, -1);
  stream_test_hooks::fake_terminal(stream_, std::nullopt);
  // The window is reset too, though the constructor never sets it, so a window a test faked
  // through the hooks does not outlive the capture.
  stream_test_hooks::fake_window(stream_, std::nullopt);
  std::fclose(file_);
}

std::string OutputCapture::text() const {
  std::string out;
  char buffer[4096];
  // pread at an explicit offset leaves the FILE's own position alone, so text() can be called
  // again and again and always returns everything since the start.
  off_t offset = 0;
  while (true) {
    const ssize_t got = ::pread(fileno(file_), buffer, sizeof buffer, offset);
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return out;
}

OutputSettingsScope::OutputSettingsScope(StatusMode mode, bool unicode, bool stderr_color)
    : saved_(process_settings()) {
  ProcessSettings& settings = process_settings_mut();
  settings.status_mode = mode;
  settings.unicode = unicode;
  settings.stderr_color = stderr_color;
}

OutputSettingsScope::~OutputSettingsScope() { process_settings_mut() = saved_; }

EnvScope::~EnvScope() {
  // Undone in reverse, so a name set twice ends at its value from before the first set. For
  // example, X unset, then set to "a", then to "b" saves (unset) and then "a"; undoing "a" and
  // then (unset) leaves X unset.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->value) ::setenv(it->name.c_str(), it->value->c_str(), 1);
    else ::unsetenv(it->name.c_str());
  }
}

EnvScope& EnvScope::set(const char* name, std::optional<std::string> value) {
  const char* old = std::getenv(name);
  // The old value is copied before setenv runs, because the pointer from getenv may not survive
  // the change.
  saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
  return *this;
}

void clear_color_environment(EnvScope& env) {
  for (const char* name : {"NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR", "TERM", "CI", "COLUMNS"}) env.set(name, std::nullopt);
}

}  // namespace vlk::output_testing
