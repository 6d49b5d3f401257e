// Everything a source adapter test needs around one call: a scripted
// transport behind the agent, empty credentials, a cache directory that is
// never touched, the stop flag, and readers for what went on the wire.
// `stop_after(n)` sets the stop flag once n requests have been answered, so
// that a test can stop a paged search between two pages.
#pragma once

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/credentials.hpp"
#include "lib/dataset.hpp"
#include "net/agent.hpp"
#include "net/request.hpp"
#include "sources/adapter.hpp"
#include "support/fake_transport.hpp"

namespace vlk::testing_support {

class AdapterHarness {
 public:
  AdapterHarness();

  AdapterCtx ctx() const { return AdapterCtx{agent_, credentials, cache_dir, stop, false}; }
  const Agent& agent() const { return agent_; }

  void push_json(const nlohmann::json& body);
  // A 200 answer whose body is `body` as it stands (text answers, broken JSON).
  void push_text(std::string body);
  void push_status(std::uint16_t status);
  // The stop flag goes up once `requests` exchanges have been answered.
  void stop_after(std::size_t requests);

  std::vector<WireRequest> requests() const { return fake_->requests(); }
  // The query pairs of every request sent, percent-decoded, in order.
  std::vector<TextPairs> sent_queries() const;
  // One query value of each request sent, in order (empty when missing).
  std::vector<std::string> sent_values(std::string_view key) const;
  std::size_t unanswered() const { return fake_->unanswered(); }

  Credentials credentials;
  std::filesystem::path cache_dir = "/nonexistent/velkaris-test-cache";
  std::atomic<bool> stop{false};

 private:
  class Stopping;
  std::shared_ptr<FakeTransport> fake_;
  std::shared_ptr<Stopping> stopping_;
  std::shared_ptr<FakeClock> clock_;
  Agent agent_;
};

// An answer page: `items` as an array at `list_pointer` and, when `next`,
// a "/links/next" link offering a further page.
nlohmann::json page_answer(std::string_view list_pointer, nlohmann::json items, bool next);
// Items {"id": "1", "metadata": {"title": <title>}}, one per title.
nlohmann::json titled_hits(const std::vector<std::string>& titles);
// A page of titled_hits at "/hits/hits", the form the record-search services
// answer in.
nlohmann::json hits_page(const std::vector<std::string>& titles, bool next = true);

// A search asked for zero records still asks the service for one (the
// smallest page it takes, named `size_key`) and keeps none of what comes.
void expect_zero_count_asks_for_one(SearchFn search, const nlohmann::json& answer, std::string_view size_key);

// A search whose first request is answered with `status` fails with
// Status(status) after that one request: no retry of any kind.
void expect_fails_at_once(SearchFn search, std::string_view query, std::uint16_t status);

// A paged search whose stop flag goes up once `first_page` is answered fails
// with Stopped before asking for a second page.
void expect_stops_after_first_page(SearchFn search, std::string_view query, std::uint64_t per_source,
                                   const nlohmann::json& first_page);

// What one built request must be; the defaults are those of a keyless GET
// with the default timeout.
struct ExpectedRequest {
  std::string url;
  TextPairs query;
  HeaderList headers = {};
  std::chrono::seconds timeout = std::chrono::seconds(15);
  std::optional<nlohmann::json> body = std::nullopt;
  bool credentialed = false;
};
void expect_request(const Request& request, const ExpectedRequest& expected);

// A record as its JSON form ("skipped" for nothing), so that a failed
// comparison shows every field.
std::string shown(const std::optional<Dataset>& record);
std::vector<std::string> titles_of(const std::vector<Dataset>& records);

// One row of a mapper table: an item of the answer (JSON text) and the
// record it must give, or nothing when it must be skipped.
struct MapperCase {
  const char* name;
  const char* item;
  std::optional<Dataset> expected;
};
template <class Mapper>
void expect_mapped(Mapper&& mapper, std::initializer_list<MapperCase> cases) {
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(shown(mapper(nlohmann::json::parse(row.item))), shown(row.expected));
  }
}

// The address without its query string, and the decoded pairs of it.
std::string url_path_of(std::string_view url);
TextPairs decoded_query_pairs(std::string_view url);

}  // namespace vlk::testing_support
