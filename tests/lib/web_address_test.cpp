/*
 * Checks that parse_web_address splits an absolute address into userinfo, lowercased host, port,
 * path and the path with its query and fragment, and that it rejects text with no scheme. Every
 * final dot is dropped from the host. host_within accepts a domain itself or any name under it,
 * but only at a dot boundary.
 */
#include <gtest/gtest.h>

#include "lib/web_address.hpp"

namespace vlk {
namespace {

// Userinfo runs to the last '@' before the host, so "u:p@w" stays whole. An '@' after the first
// slash stays in the path, as in the last case. A bracketed IPv6 host keeps its brackets but is
// lowercased.
TEST(WebAddress, PartsOfAbsoluteAddresses) {
  const struct {
    const char* url;
    const char* userinfo;
    const char* host;
    const char* port;
    const char* path;
    const char* path_query_fragment;
  } cases[] = {
      {"https://Example.ORG/a/b?q=1#f", "", "example.org", "", "/a/b", "/a/b?q=1#f"},
      {"http://u:p@w@host.example:8080/x", "u:p@w", "host.example", "8080", "/x", "/x"},
      {"https://host.example", "", "host.example", "", "", ""},
      {"https://host.example?x=/a", "", "host.example", "", "", "?x=/a"},
      {"https://host.example#/a", "", "host.example", "", "", "#/a"},
      {"https://[2001:DB8::1]:443/p", "", "[2001:db8::1]", "443", "/p", "/p"},
      {"https://host.example./p", "", "host.example", "", "/p", "/p"},
      {"https://a.example/@b.example/p", "", "a.example", "", "/@b.example/p", "/@b.example/p"},
  };
  for (const auto& c : cases) {
    const auto address = parse_web_address(c.url);
    ASSERT_TRUE(address.has_value()) << c.url;
    EXPECT_EQ(address->userinfo, c.userinfo) << c.url;
    EXPECT_EQ(address->host, c.host) << c.url;
    EXPECT_EQ(address->port, c.port) << c.url;
    EXPECT_EQ(address->path, c.path) << c.url;
    EXPECT_EQ(address->path_query_fragment, c.path_query_fragment) << c.url;
  }
  // Rejected inputs: no scheme, an empty scheme, and empty text.
  for (const char* url : {"host.example/p", "://host.example", ""}) EXPECT_FALSE(parse_web_address(url)) << url;
}

// A host ending in two dots kept one, so "huggingface.co.." was not the Hub.
TEST(WebAddress, HostLosesEveryFinalDot) {
  for (const char* url : {"https://Host.Example../p", "https://host.example.../p", "https://u@host.example..:443"}) {
    const auto address = parse_web_address(url);
    ASSERT_TRUE(address.has_value()) << url;
    EXPECT_EQ(address->host, "host.example") << url;
  }
  // A host made only of dots leaves an empty host instead of a failed parse. The result is
  // dereferenced directly, so it must hold a value.
  EXPECT_EQ(parse_web_address("https://../p")->host, "");
}

TEST(WebAddress, HostWithinADomainIsItOrANameUnderIt) {
  EXPECT_TRUE(host_within("huggingface.co", "huggingface.co"));
  EXPECT_TRUE(host_within("www.huggingface.co", "huggingface.co"));
  // The name ends in "huggingface.co" but not after a dot, so it is outside the domain; the next
  // two cases are a longer suffix and a parent name.
  EXPECT_FALSE(host_within("myhuggingface.co", "huggingface.co"));
  EXPECT_FALSE(host_within("huggingface.co.example", "huggingface.co"));
  EXPECT_FALSE(host_within("co", "huggingface.co"));
}

}  // namespace
}  // namespace vlk
