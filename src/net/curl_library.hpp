// libcurl, mapped into the process the first time a request needs it rather
// than at start-up: the library and its dependency tree cost more to load than
// everything else a command that never reaches the network does.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace vlk {

// The entry points the transport uses, resolved from the loaded library.
struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_free) free = nullptr;
};

// Opens the shared library of that file name, resolves every entry point and
// initialises it; the error says why it could not, naming libcurl.
std::expected<CurlLibrary, std::string> open_curl_library(const char* file_name);

// Loads and initialises libcurl once for the process (safe from any thread);
// every later call gives the same library, or the same reason it could not
// be loaded.
std::expected<const CurlLibrary*, std::string> load_curl_library();

}  // namespace vlk
