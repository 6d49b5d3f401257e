/*
 * Tests the `Request` value: the two templates with their timeouts, and the chained builders that
 * append query pairs and headers in call order. It also covers `percent_encode`, `url_with_query`,
 * which splices the pairs into a URL, and `authorization_value`, which renders a Bearer or Basic
 * credential.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "net/authorization.hpp"
#include "net/request.hpp"
#include "support/fake_transport.hpp"

namespace vlk {
namespace {

using Pairs = TextPairs;

// `from_default` gives a 15 s timeout and `from_catalog` a 90 s timeout. Everything else starts
// empty or false in both.
TEST(RequestTemplates, GiveEmptyRequestsWithTheirTimeouts) {
  auto net = testing_support::make_fake_net();
  const Request plain = Request::from_default(net.agent, "https://example.org/api");
  const Request catalog = Request::from_catalog(net.agent, "https://example.org/all");
  EXPECT_EQ(plain.timeout, std::chrono::seconds(15));
  EXPECT_EQ(catalog.timeout, std::chrono::seconds(90));
  for (const Request* request : {&plain, &catalog}) {
    EXPECT_TRUE(request->query_pairs.empty());
    EXPECT_TRUE(request->headers.empty());
    EXPECT_FALSE(request->body.has_value());
    EXPECT_FALSE(request->post);
    EXPECT_FALSE(request->credentialed);
  }
}

// The builders never merge entries. A repeated query name `q` and headers that differ only in case
// are both kept in order, and `authorization` appends a plain `Authorization` header at the end.
TEST(RequestBuilders, ChainAndKeepEveryEntryInOrder) {
  auto net = testing_support::make_fake_net();
  const Request request = Request::from_default(net.agent, "https://example.org/")
                              .query("q", "a")
                              .query_u64("n", 0)
                              .query("q", "b")
                              .query_u64("max", std::numeric_limits<std::uint64_t>::max())
                              .header("X-One", "1")
                              .header("x-one", "2")
                              .authorization("Bearer t");
  EXPECT_EQ(request.query_pairs,
            (Pairs{{"q", "a"}, {"n", "0"}, {"q", "b"}, {"max", "18446744073709551615"}}));
  EXPECT_EQ(request.headers, (Pairs{{"X-One", "1"}, {"x-one", "2"}, {"Authorization", "Bearer t"}}));
  EXPECT_FALSE(request.credentialed);  // the caller sets it, never the builder
}

// The builders also change a request held in a variable, without any reassignment.
TEST(RequestBuilders, WorkOnANamedRequest) {
  auto net = testing_support::make_fake_net();
  Request request = Request::from_default(net.agent, "https://example.org/");
  request.query("a", "1").header("H", "v");
  EXPECT_EQ(request.query_pairs, (Pairs{{"a", "1"}}));
  EXPECT_EQ(request.headers, (Pairs{{"H", "v"}}));
}

// Space becomes `%20`, not `+`. Each byte of a multi-byte character is encoded separately, with
// upper-case hex digits.
TEST(PercentEncode, KeepsOnlyLettersDigitsAndTheUnreservedMarks) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"abcXYZ019", "abcXYZ019"},
      {"!()*-._~", "!()*-._~"},
      {"a b", "a%20b"},
      {"&=+/?#%:,;@'", "%26%3D%2B%2F%3F%23%25%3A%2C%3B%40%27"},
      {"\xC3\xA9", "%C3%A9"},  // é as its UTF-8 bytes
      {std::string("\0\n", 2), "%00%0A"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
}

// An existing query is continued with `&`, and a URL that already ends in `?` or `&` gets no
// second separator. Pairs go before any `#fragment`.
TEST(UrlWithQuery, AppendsPairsAfterTheAddressesOwnQuery) {
  auto net = testing_support::make_fake_net();
  struct Case {
    std::string url, expected;
  };
  const Case cases[] = {
      {"https://h/p", "https://h/p?q=sea%20ice&q=2"},
      {"https://h/p?x=1", "https://h/p?x=1&q=sea%20ice&q=2"},
      {"https://h/p?", "https://h/p?q=sea%20ice&q=2"},
      {"https://h/p?x=1&", "https://h/p?x=1&q=sea%20ice&q=2"},
      {"https://h/p#top", "https://h/p?q=sea%20ice&q=2#top"},
  };
  for (const auto& c : cases) {
    const Request request = Request::from_default(net.agent, c.url).query("q", "sea ice").query_u64("q", 2);
    EXPECT_EQ(url_with_query(request), c.expected) << c.url;
  }
  // With no pairs, the URL is returned unchanged, including its own query.
  EXPECT_EQ(url_with_query(Request::from_default(net.agent, "https://h/p?x=1")), "https://h/p?x=1");
}

// The Basic value is base64 of `user:password`. For example, "ab:c" is 4 bytes, which is one full
// group plus one byte, so it ends in `==`. The bytes FF FE 3A split into the 6-bit values 63, 63,
// 56, 58, which encode as `//46`.
TEST(AuthorizationValue, BearerAndBasicWithEveryPadding) {
  struct Case {
    Credential credential;
    std::string expected;
  };
  const Case cases[] = {
      {BearerCredential{"tok"}, "Bearer tok"},
      {BasicCredential{"a", "b"}, "Basic YTpi"},        // 3 bytes: no padding
      {BasicCredential{"ab", "c"}, "Basic YWI6Yw=="},   // one byte more
      {BasicCredential{"ab", "cd"}, "Basic YWI6Y2Q="},  // two bytes more
      {BasicCredential{"", ""}, "Basic Og=="},          // the colon alone
      {BasicCredential{"Aladdin", "open sesame"}, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {BasicCredential{"\xFF\xFE", ""}, "Basic //46"},  // the two last alphabet letters
  };
  for (const auto& c : cases) EXPECT_EQ(authorization_value(c.credential), c.expected);
}

}  // namespace
}  // namespace vlk
