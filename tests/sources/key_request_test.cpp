/*
 * Checks that with_key_header and with_key_query each add the key in exactly one place, keep the
 * request's other headers and query pairs, and set credentialed, which a request built from
 * defaults lacks.
 */
#include "sources/key_request.hpp"

#include <gtest/gtest.h>

#include "support/fake_transport.hpp"

namespace vlk {
namespace {

TEST(KeyRequest, AKeyHeaderOrQueryPairMarksTheRequestCredentialed) {
  auto net = testing_support::make_fake_net();
  const Request plain = Request::from_default(net.agent, "https://h/p").query("q", "a");
  EXPECT_FALSE(plain.credentialed);

  const Request header = with_key_header(plain, "X-Api-Key", BearerCredential{"tok"});
  EXPECT_EQ(header.headers, (HeaderList{{"X-Api-Key", "tok"}}));
  EXPECT_EQ(header.query_pairs, (TextPairs{{"q", "a"}}));
  EXPECT_TRUE(header.credentialed);

  // From a basic credential only the second part, here "secret", goes into the query pair; the
  // user name is not sent.
  const Request pair = with_key_query(plain, "api_key", BasicCredential{"user", "secret"});
  EXPECT_EQ(pair.query_pairs, (TextPairs{{"q", "a"}, {"api_key", "secret"}}));
  EXPECT_TRUE(pair.headers.empty());
  EXPECT_TRUE(pair.credentialed);
}

}  // namespace
}  // namespace vlk
