/*
 * Tests loading libcurl at runtime. A missing file and a library without the curl entry points
 * each give an error that names the file. The configured library is loaded once per process.
 */
#include <string>

#include <gtest/gtest.h>

#include "net/curl_library.hpp"

namespace vlk {
namespace {

TEST(CurlLibrary, AMissingFileIsAnErrorNamingLibcurlAndTheFile) {
  const auto opened = open_curl_library("libvelkaris-no-such-curl.so.4");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("libcurl could not be loaded: ")) << opened.error();
  EXPECT_NE(opened.error().find("libvelkaris-no-such-curl.so.4"), std::string::npos) << opened.error();
}

TEST(CurlLibrary, ALibraryWithoutTheEntryPointsIsAnErrorNamingTheFirstMissing) {
  // libm exists but lacks `curl_global_init`. The error names that symbol as the first one
  // missing.
  const auto opened = open_curl_library("libm.so.6");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "libcurl could not be loaded: libm.so.6 does not provide curl_global_init");
}

TEST(CurlLibrary, TheConfiguredLibraryLoadsOnceForTheProcess) {
  const auto first = load_curl_library();
  ASSERT_TRUE(first) << first.error();
  const auto second = load_curl_library();
  ASSERT_TRUE(second);
  // Equal results from the two calls show that the second call reuses what the first one loaded.
  EXPECT_EQ(*first, *second);
}

}  // namespace
}  // namespace vlk
