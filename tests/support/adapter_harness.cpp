/*
 * Support for source adapter tests. AdapterHarness puts a FakeTransport with scripted answers
 * under a Stopping wrapper, which raises the harness's stop flag after a chosen number of answers.
 * It builds the agent on that wrapper, with a FakeClock receiving every sleep. push_json,
 * push_text and push_status script answers in the order they will be consumed. sent_queries and
 * sent_values read back the requests the fake recorded, decoding each URL's query. The free
 * helpers build scripted answer pages and run expectations shared by several search adapters.
 */
#include "support/adapter_harness.hpp"

namespace vlk::testing_support {

// Forwards every exchange to the fake transport and counts the answers it returns.
class AdapterHarness::Stopping final : public Transport {
 public:
  Stopping(std::shared_ptr<FakeTransport> inner, std::atomic<bool>& stop) : inner_(std::move(inner)), stop_(stop) {}

  std::expected<Response, ClientError> perform(const WireRequest& request, const HeadCheck& head_check) override {
    auto response = inner_->perform(request, head_check);
    // The flag goes up after the answer arrives but before it is returned, so the adapter sees it
    // on its next check. With stop_after_ at 0, the pre-incremented count starts at 1 and does not
    // match.
    if (++answered_ == stop_after_) stop_.store(true);
    return response;
  }

  void stop_after(std::size_t requests) { stop_after_ = requests; }

 private:
  std::shared_ptr<FakeTransport> inner_;
  // Refers to the harness's public stop member, which is declared before the private members and
  // so already exists when this wrapper is built.
  std::atomic<bool>& stop_;
  std::atomic<std::size_t> answered_{0};
  std::atomic<std::size_t> stop_after_{0};
};

// Members initialize in declaration order, so fake_ exists before stopping_ wraps it, and clock_
// before agent_'s lambda captures it. The lambda holds its own copy of the clock pointer, so
// sleeps reach the fake clock.
AdapterHarness::AdapterHarness()
    : fake_(std::make_shared<FakeTransport>()),
      stopping_(std::make_shared<Stopping>(fake_, stop)),
      clock_(std::make_shared<FakeClock>()),
      agent_(stopping_, [clock = clock_](std::chrono::milliseconds duration) { clock->sleep(duration); }) {}

void AdapterHarness::push_json(const nlohmann::json& body) { fake_->push(ok(body.dump())); }

void AdapterHarness::push_text(std::string body) { fake_->push(ok(std::move(body))); }

void AdapterHarness::push_status(std::uint16_t status) {
  // Error answers carry fixed JSON text; the tests compare only the resulting status error.
  fake_->push(CannedResponse{status, {}, "{\"error\": \"scripted\"}"});
}

void AdapterHarness::stop_after(std::size_t requests) { stopping_->stop_after(requests); }

std::vector<TextPairs> AdapterHarness::sent_queries() const {
  std::vector<TextPairs> out;
  for (const auto& request : fake_->requests()) out.push_back(decoded_query_pairs(request.url));
  return out;
}

// A request without the key contributes an empty string, so the result keeps one entry per
// request, aligned with requests(). The first occurrence of a repeated key wins.
std::vector<std::string> AdapterHarness::sent_values(std::string_view key) const {
  std::vector<std::string> out;
  for (const auto& pairs : sent_queries()) {
    std::string value;
    for (const auto& [k, v] : pairs) {
      if (k == key) {
        value = v;
        break;
      }
    }
    out.push_back(value);
  }
  return out;
}

nlohmann::json page_answer(std::string_view list_pointer, nlohmann::json items, bool next) {
  nlohmann::json answer = nlohmann::json::object();
  // The JSON pointer creates the nested objects along its path, so "/hits/hits" gives {"hits":
  // {"hits": [...]}}.
  answer[nlohmann::json::json_pointer(std::string(list_pointer))] = std::move(items);
  // Only the presence of the next link matters to the paging tests, not its address.
  if (next) answer["links"]["next"] = "https://example.org/next";
  return answer;
}

nlohmann::json titled_hits(const std::vector<std::string>& titles) {
  nlohmann::json items = nlohmann::json::array();
  // Every item shares id "1", so only the title tells records apart.
  for (const auto& title : titles) items.push_back({{"id", "1"}, {"metadata", {{"title", title}}}});
  return items;
}

nlohmann::json hits_page(const std::vector<std::string>& titles, bool next) {
  return page_answer("/hits/hits", titled_hits(titles), next);
}

void expect_zero_count_asks_for_one(SearchFn search, const nlohmann::json& answer, std::string_view size_key) {
  SCOPED_TRACE(testing::Message() << "a count of zero, page size named " << size_key);
  AdapterHarness zero;
  zero.push_json(answer);
  EXPECT_TRUE(search(zero.ctx(), "ocean", 0)->empty());
  // Exactly one request is expected, asking for a page size of "1".
  EXPECT_EQ(zero.sent_values(size_key), std::vector<std::string>{"1"});
}

void expect_fails_at_once(SearchFn search, std::string_view query, std::uint16_t status) {
  SCOPED_TRACE(testing::Message() << "query " << query << ", status " << status);
  AdapterHarness harness;
  harness.push_status(status);
  const auto outcome = search(harness.ctx(), query, 10);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), FetchError::status(status));
  // A retry would consume an answer that was never scripted, and it would raise the count above
  // one.
  EXPECT_EQ(harness.requests().size(), 1u);
}

void expect_stops_after_first_page(SearchFn search, std::string_view query, std::uint64_t per_source,
                                   const nlohmann::json& first_page) {
  SCOPED_TRACE(testing::Message() << "stopped after page one of " << query);
  AdapterHarness stopped;
  stopped.push_json(first_page);
  // The flag rises once page one is answered, between the first and second page.
  stopped.stop_after(1);
  EXPECT_EQ(search(stopped.ctx(), query, per_source).error(), FetchError::stopped());
  EXPECT_EQ(stopped.requests().size(), 1u);
}

void expect_request(const Request& request, const ExpectedRequest& expected) {
  EXPECT_EQ(request.url, expected.url);
  EXPECT_EQ(request.query_pairs, expected.query);
  EXPECT_EQ(request.headers, expected.headers);
  EXPECT_EQ(request.timeout, expected.timeout);
  // A request counts as POST exactly when the expectation carries a body.
  EXPECT_EQ(request.post, expected.body.has_value());
  EXPECT_EQ(request.body, expected.body);
  EXPECT_EQ(request.credentialed, expected.credentialed);
}

std::string shown(const std::optional<Dataset>& record) {
  if (!record) return "skipped";
  std::string out;
  write_dataset_json(*record, out);
  return out;
}

std::vector<std::string> titles_of(const std::vector<Dataset>& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record.title);
  return out;
}

// Returns the whole address when it has no '?'.
std::string url_path_of(std::string_view url) { return std::string(url.substr(0, url.find('?'))); }

namespace {

// Returns -1 for a character that is not a hex digit, so the caller can test each digit before
// combining them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is copied as it stands. '+' is never turned into a
    // space.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

// The query after the first '?' is split at each '&', and each piece at its first '='. A piece
// without '=' gives an empty value, and an empty piece between two '&' gives a pair of empty
// strings. For example, "?q=a%20b&page=2" gives ("q", "a b") and ("page", "2").
TextPairs decoded_query_pairs(std::string_view url) {
  TextPairs pairs;
  const std::size_t mark = url.find('?');
  if (mark == std::string_view::npos) return pairs;
  std::string_view rest = url.substr(mark + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(percent_decoded(piece), "");
    } else {
      pairs.emplace_back(percent_decoded(piece.substr(0, eq)), percent_decoded(piece.substr(eq + 1)));
    }
    // A trailing '&' empties rest, so the loop ends without adding a pair.
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return pairs;
}

}  // namespace vlk::testing_support
