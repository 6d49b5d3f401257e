/*
 * Checks the Hub dataset-search adapter both end to end and piece by piece. A query is split into
 * tokens, and up to four distinct words, longest first, are each asked for in a request of their
 * own, run on worker threads by huggingface_run_workers. huggingface_combine then reports the
 * first failure in asked order or passes the answers to huggingface_pool_answers. That step keeps
 * the first copy of each id, drops entries with too few matching words when there is more than one
 * token, orders the rest and maps them with huggingface_to_dataset. End-to-end tests route
 * scripted answers by word on a fake transport.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/query_words.hpp"
#include "lib/credentials.hpp"
#include "net/request.hpp"
#include "sources/huggingface.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace huggingface_test {

using nlohmann::json;
using testing_support::CannedResponse;
using testing_support::FakeNet;
using testing_support::make_fake_net;
using testing_support::ok;

constexpr std::string_view API = "https://huggingface.co/api/datasets";

// The pieces of an AdapterCtx that a test owns.
struct Harness {
  FakeNet net = make_fake_net();
  Credentials credentials;
  std::filesystem::path cache_dir = "/nonexistent-cache";
  std::atomic<bool> stop{false};

  AdapterCtx ctx() const { return AdapterCtx{net.agent, credentials, cache_dir, stop, false}; }
  // Puts the token in the Huggingface slot; the request then carries it as a Bearer header and is
  // marked credentialed.
  void set_token(std::string token) {
    credentials.keys[slot_index(KeySlot::Huggingface)] =
        SlotKey{BearerCredential{std::move(token)}, EnvSource{"HF_TOKEN"}};
  }
  // Every request for `word` gets `answer`, whichever worker asks first.
  void route_word(std::string_view word, testing_support::ScriptedAnswer answer) {
    // The key stops at the & after the word and leaves out the limit and expand parameters, so one
    // route serves whatever page size the search picks.
    net.transport->route(std::string(API) + "?search=" + percent_encode(word) + "&", std::move(answer));
  }
};

// Builds the exact URL a request sends, with the parameters in request order and expand[]
// percent-encoded as expand%5B%5D; for example, wire_url("sea", 1000) carries search=sea and
// limit=1000 before the expand list.
std::string wire_url(std::string_view word, std::uint64_t limit) {
  return std::string(API) + "?search=" + percent_encode(word) + "&sort=downloads&limit=" + std::to_string(limit) +
         "&expand%5B%5D=author&expand%5B%5D=description&expand%5B%5D=downloads"
         "&expand%5B%5D=lastModified&expand%5B%5D=mainSize&expand%5B%5D=tags";
}

// Returns the first header whose name matches exactly, or nullptr when none does.
const std::string* header_value(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::vector<std::string> titles(const std::vector<Dataset>& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record.title);
  return out;
}

// The URLs are sorted because the workers send their requests in no fixed order.
std::vector<std::string> sorted_urls(const std::vector<WireRequest>& requests) {
  std::vector<std::string> urls;
  for (const auto& request : requests) urls.push_back(request.url);
  std::sort(urls.begin(), urls.end());
  return urls;
}

// An entry with only what matching and ordering look at.
json entry(std::string id, std::string description = {}, std::vector<std::string> tags = {},
           std::optional<std::uint64_t> downloads = std::nullopt) {
  // Tags are always present, possibly empty, while description and downloads appear only when
  // given, so a test can leave them out of the entry.
  json value = {{"id", std::move(id)}, {"tags", std::move(tags)}};
  if (!description.empty()) value["description"] = std::move(description);
  if (downloads) value["downloads"] = *downloads;
  return value;
}

// ---- Words, page size and the request ------------------------------------------

TEST(HuggingfaceWords, AskDistinctWordsLongestFirstAtMostFour) {
  struct Case {
    std::string query;
    std::vector<std::string> asked;
    std::uint64_t page_size;  // with a per-source count of 7
  };
  // Words are lowercased and deduplicated, ordered longest first by byte length with ties kept in
  // query order, and cut at four. In wave buoy ocean height global, buoy and wave both have four
  // bytes, so wave, which comes earlier in the query, keeps the last place. The page size follows
  // the token count, not the asked words: sea sea asks one word yet uses 1000, while a single
  // token uses the per-source count of 7.
  const Case cases[] = {
      {"sea surface temperature", {"temperature", "surface", "sea"}, 1000},
      {"wave buoy ocean height global", {"height", "global", "ocean", "wave"}, 1000},
      {"climate", {"climate"}, 7},
      {"sea sea", {"sea"}, 1000},
      {"the data", {"data", "the"}, 1000},
      {"caf\xC3\xA9 cafes", {"caf\xC3\xA9", "cafes"}, 1000},  // café is five bytes, like cafes
      {"cafes caf\xC3\xA9", {"cafes", "caf\xC3\xA9"}, 1000},
      {"SEA of Ice", {"sea", "ice"}, 1000},
      {"!!! ???", {}, 7},
  };
  for (const auto& c : cases) {
    const auto tokens = query_tokens(c.query);
    EXPECT_EQ(huggingface_asked_words(tokens), c.asked) << c.query;
    if (!tokens.empty()) {
      EXPECT_EQ(huggingface_page_size(tokens.size(), 7), c.page_size) << c.query;
    }
  }
  // With one token, the per-source count passes through unchanged, even when it is 0 or 250.
  EXPECT_EQ(huggingface_page_size(1, 0), 0u);  // no clamp
  EXPECT_EQ(huggingface_page_size(1, 250), 250u);
}

TEST(HuggingfaceRequest, HasItsPathPairsTimeoutAndNoKeyWithoutToken) {
  Harness h;
  const Request request = huggingface_request(h.ctx(), "sea ice", 1000);
  EXPECT_EQ(request.url, "https://huggingface.co/api/datasets");
  // The expand[] key repeats once per field, in a fixed order, after search, sort and limit.
  EXPECT_EQ(request.query_pairs, (TextPairs{{"search", "sea ice"},
                                            {"sort", "downloads"},
                                            {"limit", "1000"},
                                            {"expand[]", "author"},
                                            {"expand[]", "description"},
                                            {"expand[]", "downloads"},
                                            {"expand[]", "lastModified"},
                                            {"expand[]", "mainSize"},
                                            {"expand[]", "tags"}}));
  EXPECT_TRUE(request.headers.empty());
  EXPECT_EQ(request.timeout, std::chrono::seconds(15));
  EXPECT_FALSE(request.credentialed);
  EXPECT_FALSE(request.post);
}

TEST(HuggingfaceRequest, CarriesTheTokenAsBearerOnlyWhenSet) {
  Harness h;
  h.set_token("hf_secret");
  const Request request = huggingface_request(h.ctx(), "sea", 10);
  EXPECT_EQ(request.headers, (HeaderList{{"Authorization", "Bearer hf_secret"}}));
  EXPECT_TRUE(request.credentialed);
}

// ---- The whole adapter over a scripted transport ---------------------------------

TEST(HuggingfaceSearch, AsksEachWordOnceWithTheSharedPageSize) {
  Harness h;
  h.set_token("tok");
  for (std::string_view word : {"temperature", "surface", "sea"}) h.route_word(word, ok("[]"));
  // The per-source count is 5, but with three tokens each word asks for 1000 entries.
  const auto result = search_huggingface(h.ctx(), "sea surface temperature", 5);
  ASSERT_TRUE(result.has_value()) << result.error().fmt();
  EXPECT_TRUE(result->empty());

  const auto requests = h.net.transport->requests();
  std::vector<std::string> expected = {wire_url("sea", 1000), wire_url("surface", 1000),
                                       wire_url("temperature", 1000)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_urls(requests), expected);
  for (const auto& request : requests) {
    EXPECT_FALSE(request.post);
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(15000));
    const std::string* authorization = header_value(request.headers, "Authorization");
    ASSERT_NE(authorization, nullptr);
    EXPECT_EQ(*authorization, "Bearer tok");
  }
}

TEST(HuggingfaceSearch, OneWordAsksWithThePerSourceCountAndNoTokenHeader) {
  Harness h;
  h.route_word("ocean", ok("[]"));
  ASSERT_TRUE(search_huggingface(h.ctx(), "ocean", 3).has_value());
  const auto requests = h.net.transport->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, wire_url("ocean", 3));
  EXPECT_EQ(header_value(requests[0].headers, "Authorization"), nullptr);
}

TEST(HuggingfaceSearch, QueryWithoutLettersOrDigitsSendsNothing) {
  Harness h;
  // A query with no letters or digits leaves no tokens, so nothing is sent and the answer is an
  // empty success.
  const auto result = search_huggingface(h.ctx(), "?! -- ...", 10);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
  EXPECT_TRUE(h.net.transport->requests().empty());
}

TEST(HuggingfaceSearch, PoolsMatchesAndOrdersTheWordsAnswers) {
  Harness h;
  // "sea surface temperature": threshold 2.
  h.route_word("temperature", ok(R"([
    {"id": "a/only-temperature", "downloads": 900},
    {"id": "b/sst", "tags": ["sea", "surface", "temperature"], "downloads": 5},
    {"id": "c/sea-temp", "description": "Temperature at sea", "downloads": 50}
  ])"));
  h.route_word("surface", ok(R"([
    {"id": "b/sst", "tags": [], "downloads": 1},
    {"id": "d/surface-sea", "downloads": 70}
  ])"));
  h.route_word("sea", ok(R"([{"no": "id"}, {"id": "e/sea-level"}])"));
  // With the asked order temperature, surface, sea and a threshold of 2, a/only-temperature
  // matches one word and is dropped despite its 900 downloads, as is e/sea-level. b/sst matches
  // three words through its tags and keeps the 5 downloads of its first copy. d/surface-sea and
  // c/sea-temp match two each and are ordered by downloads, 70 before 50. The item without an id
  // is skipped.
  const auto result = search_huggingface(h.ctx(), "sea surface temperature", 10);
  ASSERT_TRUE(result.has_value()) << result.error().fmt();
  EXPECT_EQ(titles(*result), (std::vector<std::string>{"b/sst", "d/surface-sea", "c/sea-temp"}));
  EXPECT_EQ((*result)[0].popularity, 5u);  // the copy from the first answer that listed it
}

TEST(HuggingfaceSearch, OneFailedWordFailsTheSearch) {
  Harness h;
  // The 500 for climate fails the whole search even though arctic answered.
  h.route_word("climate", CannedResponse{500, {}, "oops"});
  h.route_word("arctic", ok(R"([{"id": "x/arctic-climate"}])"));
  const auto result = search_huggingface(h.ctx(), "arctic climate", 10);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), FetchError::status(500));
}

TEST(HuggingfaceSearch, FirstFailureInAskedOrderWins) {
  struct Case {
    std::string query;
    FetchError expected;
  };
  // "longer" is asked before "short"; equal lengths keep query order.
  const Case cases[] = {
      {"short longer", FetchError::status(503)},
      {"aaaa bbbb", FetchError::status(400)},
  };
  // In short longer, longer is asked first, so its 503 wins over the 500; aaaa and bbbb tie at
  // four bytes, so the 400 for aaaa wins.
  for (const auto& c : cases) {
    Harness h;
    h.route_word("short", CannedResponse{500, {}, ""});
    h.route_word("longer", CannedResponse{503, {}, ""});
    h.route_word("aaaa", CannedResponse{400, {}, ""});
    h.route_word("bbbb", CannedResponse{404, {}, ""});
    const auto result = search_huggingface(h.ctx(), c.query, 10);
    ASSERT_FALSE(result.has_value()) << c.query;
    EXPECT_EQ(result.error(), c.expected) << c.query;
  }
}

TEST(HuggingfaceSearch, RequestFailureWinsOverAnAnswerOfTheWrongForm) {
  Harness h;
  // The first asked word answers with a non-list, yet the later word's 500 is reported, so request
  // failures are looked at before any answer is read.
  h.route_word("longer", ok(R"({"error": "not a list"})"));
  h.route_word("short", CannedResponse{500, {}, ""});
  const auto result = search_huggingface(h.ctx(), "longer short", 10);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), FetchError::status(500));
}

TEST(HuggingfaceSearch, RejectionReadsUnauthorizedOnlyWithAToken) {
  // A 401 is unauthorized when a token was sent and refused otherwise.
  for (bool with_token : {false, true}) {
    Harness h;
    if (with_token) h.set_token("tok");
    h.route_word("ocean", CannedResponse{401, {}, ""});
    const auto result = search_huggingface(h.ctx(), "ocean", 10);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), with_token ? FetchError::unauthorized(401) : FetchError::refused(401));
  }
}

TEST(HuggingfaceSearch, AnswerThatIsNoListFailsWithItsShapeText) {
  Harness h;
  h.route_word("glacier", ok(R"([{"id": "g/glacier-ice"}])"));
  h.route_word("ice", ok(R"({"datasets": []})"));
  const auto result = search_huggingface(h.ctx(), "glacier ice", 10);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), FetchError::shape("expected a list of datasets"));
  // fmt prefixes the shape text with returned an unexpected shape.
  EXPECT_EQ(result.error().fmt(), "returned an unexpected shape: expected a list of datasets");
}

// A transport whose exchange throws: the fault happens inside a worker.
class ThrowingTransport final : public Transport {
 public:
  std::expected<Response, ClientError> perform(const WireRequest&, const HeadCheck&) override {
    throw std::runtime_error("transport fault");
  }
};

TEST(HuggingfaceSearch, WorkerThatThrowsGivesAdapterCrashed) {
  Harness h;
  const Agent throwing(std::make_shared<ThrowingTransport>(), [](std::chrono::milliseconds) {});
  const AdapterCtx ctx{throwing, h.credentials, h.cache_dir, h.stop, false};
  // Both the one-word path and the two-word path turn the exception into the adapter crashed shape
  // error.
  for (std::string_view query : {"ocean", "ocean waves"}) {
    const auto result = search_huggingface(ctx, query, 10);
    ASSERT_FALSE(result.has_value()) << query;
    EXPECT_EQ(result.error(), FetchError::shape("the adapter crashed")) << query;
  }
}

// ---- Workers -----------------------------------------------------------------------

TEST(HuggingfaceWorkers, RunAllWordsAtOnceOnThreadsOfTheirOwn) {
  const std::vector<std::string> words = {"temperature", "surface", "sea", "ice"};
  std::mutex mutex;
  std::condition_variable all_arrived;
  std::size_t arrived = 0;
  std::set<std::thread::id> thread_ids;
  // Each call records its thread, counts itself and then waits up to ten seconds for all four
  // calls to have arrived.
  const HuggingfaceFetch fetch = [&](const std::string& word) -> JsonOrError {
    std::unique_lock lock(mutex);
    thread_ids.insert(std::this_thread::get_id());
    ++arrived;
    all_arrived.notify_all();
    // Only workers that are all in flight together get past this point in
    // time; a worker run after another had ended would wait in vain.
    const bool together = all_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == words.size(); });
    // A call that gave up waiting returns a timeout, which the outcome check below then reports.
    if (!together) return std::unexpected(FetchError::timeout());
    return json::array({json{{"id", word}}});
  };
  const auto outcomes = huggingface_run_workers(words, fetch);
  ASSERT_EQ(outcomes.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_TRUE(outcomes[i].has_value());
    ASSERT_TRUE(outcomes[i]->has_value()) << outcomes[i]->error().fmt();
    // Outcome i belongs to word i, whatever order the threads finish in.
    EXPECT_EQ((**outcomes[i])[0]["id"], words[i]);  // outcomes in word order
  }
  EXPECT_EQ(thread_ids.size(), words.size());
  // Four distinct threads ran, none of them the caller's.
  EXPECT_EQ(thread_ids.count(std::this_thread::get_id()), 0u);
}

TEST(HuggingfaceWorkers, AThreadThatCannotStartReadsAsCrashedAndTheOthersAreJoined) {
  const std::vector<std::string> words = {"temperature", "surface", "sea"};
  std::atomic<int> launches{0};
  std::atomic<int> fetched{0};
  // The second launch throws the system_error that std::thread raises when a thread cannot be
  // created; the other launches start real threads.
  const HuggingfaceLaunch launch = [&](std::function<void()> body) {
    if (launches.fetch_add(1) == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
  const HuggingfaceFetch fetch = [&](const std::string&) -> JsonOrError {
    fetched.fetch_add(1);
    return json::array();
  };
  auto outcomes = huggingface_run_workers(words, fetch, launch);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_TRUE(outcomes[0].has_value());  // started and joined before returning
  // The second word failed to launch and the third was never launched, as fetched staying at 1
  // shows; both have no outcome.
  EXPECT_FALSE(outcomes[1].has_value());
  EXPECT_FALSE(outcomes[2].has_value());
  EXPECT_EQ(fetched.load(), 1);

  // A missing outcome becomes the adapter crashed once the answers are combined.
  const auto result = huggingface_combine(query_tokens("temperature surface sea"), 10, std::move(outcomes));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), FetchError::shape("the adapter crashed"));
}

TEST(HuggingfaceWorkers, AFetchThatThrowsLeavesNoOutcomeForItsWordOnly) {
  const std::vector<std::string> words = {"longer", "short"};
  const HuggingfaceFetch fetch = [](const std::string& word) -> JsonOrError {
    // The bad_alloc from this fetch is caught in its worker and leaves only this word without an
    // outcome.
    if (word == "short") throw std::bad_alloc();
    return json::array();
  };
  const auto outcomes = huggingface_run_workers(words, fetch);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].has_value());
  EXPECT_FALSE(outcomes[1].has_value());
}

TEST(HuggingfaceCombine, EarlierRequestFailureBeatsALaterCrash) {
  std::vector<HuggingfaceOutcome> outcomes;
  // Outcomes are in asked order: the first word timed out and the second has no outcome, so
  // combine reports the earlier timeout.
  outcomes.emplace_back(JsonOrError(std::unexpected(FetchError::timeout())));
  outcomes.emplace_back(std::nullopt);
  const auto result = huggingface_combine(query_tokens("longer short"), 10, std::move(outcomes));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), FetchError::timeout());
}

// ---- Matching ------------------------------------------------------------------------

TEST(HuggingfaceMatching, ThresholdIsHalfTheTokensRoundedUpButAtLeastTwo) {
  // The threshold is half the token count rounded up, but never below 2: 5 gives 3, 7 gives 4 and
  // 129 gives 65.
  const std::pair<std::size_t, std::uint64_t> cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 2},  {5, 3},
                                                         {6, 3}, {7, 4}, {8, 4}, {129, 65}};
  for (const auto& [n, threshold] : cases) EXPECT_EQ(huggingface_match_threshold(n), threshold) << n;
}

TEST(HuggingfaceMatching, CountsWordStartsInIdDescriptionAndStringTags) {
  struct Case {
    std::string query;
    json entry;
    std::uint64_t count;
  };
  // A pattern counts when a query word starts a word of the id, the description or a string tag,
  // regardless of case: climat matches climate and climate-change but not bioclimatic, and co2
  // matches CO2_emissions. A repeated query word counts once per copy, so sea sea on u/seas gives
  // 2, and the owner part of the id is searched too. Tags that are not a list and a description
  // that is not a string are not read, and non-string tags are skipped.
  const Case cases[] = {
      {"climat", entry("u/x", "the climate record"), 1},
      {"climat", entry("u/x", "", {"climate-change"}), 1},
      {"climat", entry("u/bioclimatic"), 0},
      {"co2", entry("u/x", "", {"CO2_emissions"}), 1},
      {"sea surface temperature", entry("u/sst", "", {"sea", "surface", "temperature"}), 3},
      {"sea surface temperature", entry("u/sea-temp", "Temperature at sea"), 2},
      {"sea surface temperature", entry("u/only", "temperature"), 1},
      {"sea sea", entry("u/seas"), 2},  // two equal patterns
      {"sea sea", entry("u/ocean"), 0},
      {"owner", entry("owner/name"), 1},  // the id counts, owner included
      {"ice", json{{"id", "u/x"}, {"tags", json::array({7, nullptr, "ice"})}}, 1},
      {"ice", json{{"id", "u/x"}, {"tags", "ice"}}, 0},  // tags that are no list are not read
      {"ice", json{{"id", "u/x"}, {"description", 5}}, 0},
  };
  for (const auto& c : cases) {
    const auto tokens = query_tokens(c.query);
    const std::string text = huggingface_match_text(c.entry, c.entry["id"].get<std::string>());
    EXPECT_EQ(huggingface_match_count(text, word_prefix_patterns(tokens)), c.count) << c.query << " / " << c.entry;
  }
}

TEST(HuggingfaceMatching, OnlyTheFirstSixtyFourPatternsAreTested) {
  // Each pattern begins with a space, so it matches only at a word start. The 64 copies of zz all
  // count and the 65th pattern, hit, is never tried, giving 64; replacing one copy with a miss
  // gives 63.
  std::vector<std::string> patterns(64, " zz");
  patterns.push_back(" hit");
  EXPECT_EQ(huggingface_match_count(" hit zz", patterns), 64u);
  patterns[0] = " nothing";
  EXPECT_EQ(huggingface_match_count(" hit zz", patterns), 63u);
}

// ---- Pooling and order --------------------------------------------------------------

TEST(HuggingfacePool, KeepsTheFirstCopyOfAnIdAndSkipsEntriesWithoutId) {
  const auto tokens = query_tokens("ocean waves");
  // In the first answer, the non-object, the empty id and the blank id are skipped; u/ocean-waves
  // keeps 10 downloads because the second answer's copy with 999 comes later.
  const json answers[] = {
      json::array({json("not an object"), json{{"id", ""}}, json{{"id", "  "}},
                   entry("u/ocean-waves", "", {}, 10)}),
      json::array({entry("u/ocean-waves", "", {}, 999), entry("u/waves", "ocean swell", {}, 1)}),
  };
  const auto result = huggingface_pool_answers(tokens, 10, answers);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(titles(*result), (std::vector<std::string>{"u/ocean-waves", "u/waves"}));
  EXPECT_EQ((*result)[0].popularity, 10u);
}

TEST(HuggingfacePool, AnIdBelowTheThresholdIsNotRetriedInALaterAnswer) {
  const auto tokens = query_tokens("ocean waves");
  // u/x first matches only ocean, one word under the threshold of 2, and is dropped; the later
  // copy that matches both words is ignored because the id was already seen.
  const json answers[] = {
      json::array({entry("u/x", "ocean")}),
      json::array({entry("u/x", "ocean waves")}),
  };
  const auto result = huggingface_pool_answers(tokens, 10, answers);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
}

TEST(HuggingfacePool, OrdersByMatchesThenDownloadsThenTitle) {
  // Tokens: ice, sheet, melt (threshold 2).
  const auto tokens = query_tokens("ice sheet melt");
  // Three matches come first. Among two matches, u/two-high with 500 downloads leads, then the
  // four with 5 downloads by title in byte order, where U sorts before u and u/b before u/bb. The
  // two without downloads come last, so a missing count sorts after any count. u/one matches only
  // one word and is dropped despite its 100000 downloads.
  const json answers[] = {json::array({
      entry("u/two-low", "ice sheet", {}, 5),
      entry("u/three", "ice sheet melt", {}, 1),
      entry("u/two-none", "ice sheet"),
      entry("u/two-high", "ice sheet", {}, 500),
      entry("u/b", "ice melt", {}, 5),
      entry("U/b", "ice melt", {}, 5),
      entry("u/bb", "ice melt", {}, 5),
      entry("u/one", "ice", {}, 100000),
      entry("a/two-none", "sheet melt"),
  })};
  const auto result = huggingface_pool_answers(tokens, 10, answers);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(titles(*result), (std::vector<std::string>{"u/three", "u/two-high", "U/b", "u/b", "u/bb", "u/two-low",
                                                       "a/two-none", "u/two-none"}));
  // The count cuts the ordered list, and a count of 0 gives nothing.
  const auto cut = huggingface_pool_answers(tokens, 2, answers);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(titles(*cut), (std::vector<std::string>{"u/three", "u/two-high"}));
  const auto none = huggingface_pool_answers(tokens, 0, answers);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(HuggingfacePool, OneWordKeepsTheHubOrderWithoutMatching) {
  const auto tokens = query_tokens("mnist");
  // With one token, nothing is matched or reordered: the first two entries stay first even though
  // u/other has more downloads.
  const json answers[] = {json::array({
      entry("u/unrelated", "", {}, 1),
      entry("u/other", "", {}, 1000),
      json{{"title-only", "x"}},
      entry("u/third"),
  })};
  const auto result = huggingface_pool_answers(tokens, 2, answers);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(titles(*result), (std::vector<std::string>{"u/unrelated", "u/other"}));
}

TEST(HuggingfacePool, MoreThan128TokensCanNeverMatch) {
  std::string query;
  // 129 tokens need 65 matches, but only 64 patterns are ever tested, so no entry can reach the
  // threshold.
  for (int i = 0; i < 129; ++i) query += "w" + std::to_string(i) + " ";
  const auto tokens = query_tokens(query);
  ASSERT_EQ(tokens.size(), 129u);
  const json answers[] = {json::array({entry("u/all", query)})};
  const auto result = huggingface_pool_answers(tokens, 10, answers);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
}

TEST(HuggingfacePool, AnAnswerThatIsNoArrayFailsEvenAfterGoodOnes) {
  const auto tokens = query_tokens("ocean waves");
  // An object, null, or a string whose text merely reads [] each fails the pool, even after a good
  // answer.
  for (const json& bad : {json::object(), json(nullptr), json("[]")}) {
    const json answers[] = {json::array({entry("u/ocean-waves")}), bad};
    const auto result = huggingface_pool_answers(tokens, 10, answers);
    ASSERT_FALSE(result.has_value()) << bad;
    EXPECT_EQ(result.error(), FetchError::shape("expected a list of datasets"));
  }
}

// ---- The mapper --------------------------------------------------------------------

TEST(HuggingfaceMapper, MapsAFullEntry) {
  // Blank lines and lines starting with two tabs are dropped, CR LF counts as a line break, and
  // the marker sentence and its link are cut. The author is trimmed, the first doi: tag is
  // lowercased, and the first license: tag is kept with its trailing space. lastModified is cut to
  // its date, the textual mainSize is read as a number, and the non-string tag is skipped.
  const json hub_entry = json::parse(R"({
    "id": "noaa/sst-daily",
    "author": " NOAA ",
    "description": "\n\t\n\t\tDaily SST\n\t\n\nFirst line\r\n\t\t| table | row |\nSecond line See the full description on the dataset page: https://huggingface.co/datasets/noaa/sst-daily.",
    "downloads": 1234,
    "lastModified": "2024-03-05T10:11:12.000Z",
    "mainSize": "5000",
    "tags": [1, "task_categories:tabular", "doi:10.57967/HF/1234", "doi:10.1/other",
             "license:cc-by-4.0 ", "license:mit"]
  })");
  const auto record = huggingface_to_dataset(hub_entry, "noaa/sst-daily");
  ASSERT_TRUE(record.has_value());
  Dataset expected = Dataset::new_("noaa/sst-daily", "https://huggingface.co/datasets/noaa/sst-daily");
  expected.description = "First line Second line";
  expected.publisher = "NOAA";
  expected.doi = "10.57967/hf/1234";
  expected.license = "cc-by-4.0 ";  // kept as the Hub spells it
  expected.updated = "2024-03-05";
  expected.size_bytes = 5000;
  expected.popularity = 1234;
  EXPECT_EQ(*record, expected);
}

TEST(HuggingfaceMapper, MapsAMinimalEntryAndEdgeTags) {
  const json bare = json{{"id", "u/x"}};
  const auto minimal = huggingface_to_dataset(bare, "u/x");
  ASSERT_TRUE(minimal.has_value());
  EXPECT_EQ(*minimal, Dataset::new_("u/x", "https://huggingface.co/datasets/u/x"));

  // An empty licence tag gives an empty licence; a DOI tag without a DOI
  // gives none and later DOI tags are not tried; a control character in a
  // licence tag never reaches the record.
  const json edge = json{{"id", "u/x"},
                         {"description", "   "},
                         {"tags", json::array({"license:", "license:mit", "doi:none", "doi:10.1234/abc"})}};
  const auto record = huggingface_to_dataset(edge, "u/x");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->license, "");
  EXPECT_EQ(record->doi, std::nullopt);
  EXPECT_EQ(record->description, std::nullopt);

  const json control = json{{"id", "u/x"}, {"tags", json::array({"license:mit\x1b[31m\n"})}};
  // The escape character and the newline each become a space.
  EXPECT_EQ(huggingface_to_dataset(control, "u/x")->license, "mit [31m ");

  // A description that is not a string is not read.
  const json numeric = json{{"id", "u/x"}, {"description", 42}};
  EXPECT_EQ(huggingface_to_dataset(numeric, "u/x")->description, std::nullopt);
}

TEST(HuggingfaceMapper, RefusesAnIdThatMakesNoPlainAddress) {
  // An id that contains a space gives no record.
  EXPECT_FALSE(huggingface_to_dataset(json{{"id", "u/a b"}}, "u/a b").has_value());
}

TEST(HuggingfaceMapper, DescriptionTextDropsTheMarkerAndLayoutLines) {
  struct Case {
    std::string raw, text;
  };
  // Lines starting with two tabs are dropped and the rest are joined with spaces. A CR LF counts
  // as a break but a lone final CR is kept, a single leading tab stays, and the marker is cut only
  // when a space precedes it.
  const Case cases[] = {
      {"First line\n\t\tHeading\nSecond line See the full description on the dataset page: https://x",
       "First line Second line"},
      {"No marker\r\nhere", "No marker here"},
      {"\t\tonly layout", ""},
      {"\tone tab\nkept", "\tone tab kept"},
      {"ends with CR\r", "ends with CR\r"},
      {"See the full description on the dataset page: no leading space", "See the full description on the dataset page: no leading space"},
  };
  for (const auto& c : cases) EXPECT_EQ(huggingface_description_text(c.raw), c.text) << c.raw;
}

}  // namespace huggingface_test
}  // namespace vlk
