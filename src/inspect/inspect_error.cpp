/*
 * Renders an InspectError as a headline followed by a "Try:" hint. to_error wraps that message
 * over the request failure's text to form an Error chain. inspect_error_from_fetch maps FetchError
 * kinds onto inspect kinds.
 */
#include "inspect/inspect_error.hpp"

#include <fmt/format.h>

#include "net/send.hpp"

namespace vlk {

std::string InspectError::message() const {
  switch (kind_) {
    case Kind::NoMarkup:
      return fmt::format("{} carries no schema.org Dataset markup\n  Try:   inspect the repository's landing page "
                         "rather than a file or search page",
                         url_);
    case Kind::Unreachable:
      return fmt::format("cannot reach {}\n  Try:   check the address and the connection, then run it again", url_);
    case Kind::Certificate:
      return fmt::format("cannot verify the certificate of {}\n  Try:   {}", url_, hint_);
    case Kind::Offline:
      // No URL appears here because offline() stores none.
      return "inspect reads the page itself, so it needs the network\n  Try:   run it again without --offline";
    case Kind::Fetch:
      return fmt::format("cannot fetch {}\n  Try:   open it in a browser to check that it is a dataset page", url_);
  }
  // Reached only for a value outside the enumerators.
  return {};
}

Error InspectError::to_error() const {
  if (!cause_) return Error(message());
  // The message is the outer context, and the stored cause is the inner link.
  return Error(*cause_).context(message());
}

InspectError inspect_error_from_fetch(std::string url, const FetchError& error) {
  switch (error.kind()) {
    case FetchError::Kind::Unreachable:
      return InspectError::unreachable(std::move(url), error);
    case FetchError::Kind::Certificate:
      return InspectError::certificate(std::move(url), certificate_hint(), error);
    case FetchError::Kind::Offline:
      return InspectError::offline();
    // Every other FetchError kind keeps its formatted text as the cause.
    default:
      return InspectError::fetch(std::move(url), error.fmt());
  }
}

}  // namespace vlk
