// Why an inspection failed, always naming the page by the address the user
// typed (also when the Hugging Face Croissant endpoint was asked instead).
// A request failure becomes Unreachable, Certificate, Offline or Fetch; a
// page without a Dataset node is NoMarkup. The request's own failure text
// rides along as the error chain's cause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/error.hpp"
#include "net/fetch_error.hpp"

namespace vlk {

class InspectError {
 public:
  enum class Kind : std::uint8_t { NoMarkup, Unreachable, Certificate, Offline, Fetch };

  static InspectError no_markup(std::string url) { return {Kind::NoMarkup, std::move(url), {}, {}}; }
  static InspectError offline() { return {Kind::Offline, {}, {}, {}}; }
  static InspectError unreachable(std::string url, const FetchError& source) {
    return {Kind::Unreachable, std::move(url), {}, source.fmt()};
  }
  static InspectError certificate(std::string url, std::string hint, const FetchError& source) {
    return {Kind::Certificate, std::move(url), std::move(hint), source.fmt()};
  }
  static InspectError fetch(std::string url, std::string cause) {
    return {Kind::Fetch, std::move(url), {}, std::move(cause)};
  }

  Kind kind() const { return kind_; }
  const std::string& url() const { return url_; }
  const std::optional<std::string>& cause() const { return cause_; }

  // The headline with the URL, then "\n  Try:   " and the hint.
  std::string message() const;
  // The message with its cause, if any, as the chain's second link.
  Error to_error() const;

  bool operator==(const InspectError&) const = default;

 private:
  InspectError(Kind kind, std::string url, std::string hint, std::optional<std::string> cause)
      : kind_(kind), url_(std::move(url)), hint_(std::move(hint)), cause_(std::move(cause)) {}

  Kind kind_;
  std::string url_;
  std::string hint_;                  // Certificate only
  std::optional<std::string> cause_;  // the request failure's own text
};

// Unreachable and Certificate (with certificate_hint) keep their kind,
// Offline becomes Offline, and every other request failure is Fetch.
InspectError inspect_error_from_fetch(std::string url, const FetchError& error);

}  // namespace vlk
