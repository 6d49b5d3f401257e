// Sends one request described by the command line through the real agent
// and prints what became of it, for the end-to-end tests of the HTTP layer.
//
//   vlk_probe [options] URL
//     --query KEY=VALUE      add a query pair (split at the first "=")
//     --header "NAME: VALUE" add a header (split at the first ":", blanks after it dropped)
//     --credentialed         the request carries the user's credential
//     --catalog              start from the catalog template
//     --timeout-ms N         the exchange's own time limit
//     --connect-timeout S    the process-wide connect limit, in seconds
//     --post                 POST without a body
//     --post-json TEXT       POST with this JSON body
//     --json                 use get_json and print the parsed value compactly
//     --size-only            print "bytes N" instead of the body
//     --offline              set the offline flag first
//     --threads N            send the same request from N threads at once over
//                            the one agent; prints one line per thread, in order
//
// Success prints the body (or value) and exits 0. A failure prints
// "error: <debug form>", then the display text, then, for a certificate
// failure, "hint: <advice>", and exits 1. Usage errors exit 2.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/json_parse.hpp"
#include "lib/settings.hpp"
#include "net/agent.hpp"
#include "net/request.hpp"
#include "net/send.hpp"

namespace {

struct Options {
  std::string url;
  vlk::TextPairs query;
  vlk::HeaderList headers;
  bool credentialed = false;
  bool catalog = false;
  std::optional<long long> timeout_ms;
  std::optional<std::uint64_t> connect_timeout_s;
  bool post = false;
  std::optional<std::string> post_json;
  bool json = false;
  bool size_only = false;
  bool offline = false;
  unsigned threads = 0;
};

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "vlk_probe: " << problem << "\n";
  std::exit(2);
}

std::pair<std::string, std::string> split_at(std::string_view text, char separator, bool drop_blanks) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) usage("expected '" + std::string(1, separator) + "' in " + std::string(text));
  std::string_view value = text.substr(at + 1);
  if (drop_blanks) value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
  return {std::string(text.substr(0, at)), std::string(value)};
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage("missing value after " + std::string(arg));
      return argv[++i];
    };
    if (arg == "--query") options.query.push_back(split_at(next(), '=', false));
    else if (arg == "--header") options.headers.push_back(split_at(next(), ':', true));
    else if (arg == "--credentialed") options.credentialed = true;
    else if (arg == "--catalog") options.catalog = true;
    else if (arg == "--timeout-ms") options.timeout_ms = std::stoll(next());
    else if (arg == "--connect-timeout") options.connect_timeout_s = std::stoull(next());
    else if (arg == "--post") options.post = true;
    else if (arg == "--post-json") options.post_json = next();
    else if (arg == "--json") options.json = true;
    else if (arg == "--size-only") options.size_only = true;
    else if (arg == "--offline") options.offline = true;
    else if (arg == "--threads") options.threads = static_cast<unsigned>(std::stoul(next()));
    else if (arg.starts_with("--")) usage("unknown option " + std::string(arg));
    else if (options.url.empty()) options.url = arg;
    else usage("more than one address");
  }
  if (options.url.empty()) usage("no address");
  return options;
}

vlk::Request build_request(const Options& options, const vlk::Agent& agent) {
  vlk::Request request = options.catalog ? vlk::Request::from_catalog(agent, options.url)
                                         : vlk::Request::from_default(agent, options.url);
  for (const auto& [key, value] : options.query) request.query(key, value);
  for (const auto& [name, value] : options.headers) request.header(name, value);
  request.credentialed = options.credentialed;
  if (options.timeout_ms) request.timeout = std::chrono::milliseconds(*options.timeout_ms);
  if (options.post || options.post_json) request.post = true;
  if (options.post_json) {
    auto body = vlk::parse_json(*options.post_json);
    if (!body) usage("--post-json: " + body.error());
    request.body = std::move(*body);
  }
  return request;
}

int report_failure(const vlk::FetchError& error) {
  std::cout << "error: " << error.fmt_debug() << "\n" << error.fmt() << "\n";
  if (error.kind() == vlk::FetchError::Kind::Certificate) std::cout << "hint: " << vlk::certificate_hint() << "\n";
  return 1;
}

int print_body(const Options& options, const std::string& body) {
  if (options.size_only) std::cout << "bytes " << body.size() << "\n";
  else std::cout << body;
  return 0;
}

// Every thread's outcome as one line: the body or "error: <debug form>".
int send_from_threads(const Options& options, const vlk::Agent& agent) {
  std::vector<std::string> lines(options.threads);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < options.threads; ++i) {
    threads.emplace_back([&, i] {
      auto body = vlk::send(build_request(options, agent));
      lines[i] = body ? *body : "error: " + body.error().fmt_debug();
    });
  }
  for (auto& thread : threads) thread.join();
  bool all_ok = true;
  for (const auto& line : lines) {
    std::cout << line << "\n";
    all_ok = all_ok && !line.starts_with("error: ");
  }
  return all_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  if (options.connect_timeout_s) vlk::process_settings_mut().connect_timeout_s = *options.connect_timeout_s;
  if (options.offline) vlk::OFFLINE.store(true);
  const vlk::Agent agent = vlk::build_agent();
  if (options.threads > 0) return send_from_threads(options, agent);
  vlk::Request request = build_request(options, agent);

  if (options.json) {
    auto value = vlk::get_json(std::move(request));
    if (!value) return report_failure(value.error());
    return print_body(options, vlk::dump_json(*value) + "\n");
  }
  auto body = vlk::send(std::move(request));
  if (!body) return report_failure(body.error());
  return print_body(options, *body);
}
