// Errors as values. An `Error` is a chain: the top message first, then each
// cause in order. Modules return `Result<T>`; only the program's top level
// prints an error (see output/error_report.hpp). A message may carry a hint
// after "\n  Try:   ", which the report splits off.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace vlk {

enum class IoKind : unsigned char { None, BrokenPipe, Other };

struct ErrorLink {
  std::string text;  // this link's own message, never its causes
  IoKind io = IoKind::None;
};

class Error {
 public:
  Error() : links_(1) {}
  explicit Error(std::string message, IoKind io = IoKind::None) {
    links_.push_back({std::move(message), io});
  }

  // Wraps this error as the cause of a new top message.
  [[nodiscard]] Error context(std::string outer) && {
    links_.insert(links_.begin(), ErrorLink{std::move(outer), IoKind::None});
    return std::move(*this);
  }
  [[nodiscard]] Error context(std::string outer) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
  }

  const std::vector<ErrorLink>& links() const { return links_; }
  const std::string& message() const { return links_.front().text; }
  bool has_broken_pipe() const {
    for (const auto& link : links_)
      if (link.io == IoKind::BrokenPipe) return true;
    return false;
  }

 private:
  std::vector<ErrorLink> links_;  // never empty
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

}  // namespace vlk
