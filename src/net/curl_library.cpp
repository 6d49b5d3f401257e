/*
 * Loads libcurl at run time with dlopen, looks up each entry point the transport needs into a
 * CurlLibrary table of function pointers, and runs libcurl's global initialisation.
 * load_curl_library wraps this in a once-only function-local static. The first caller pays the
 * load cost, and every later caller on any thread gets a pointer to that same table or a copy of
 * the same error text.
 */
#include "net/curl_library.hpp"

#include <dlfcn.h>

#include <mutex>

#include <fmt/format.h>

#include "build_info.hpp"

namespace vlk {
namespace {

// Casts the dlsym result to the field's own function-pointer type. Only the first absent symbol is
// recorded, so when both curl_url and curl_free are missing, the error names curl_url.
template <typename Function>
void resolve(void* handle, const char* name, Function& out, std::string& first_missing) {
  out = reinterpret_cast<Function>(dlsym(handle, name));
  if (out == nullptr && first_missing.empty()) first_missing = name;
}

std::string dl_failure() {
  // dlerror gives null when no error is pending, hence the fallback text.
  const char* reason = dlerror();
  return reason != nullptr ? std::string(reason) : std::string("unknown reason");
}

}  // namespace

std::expected<CurlLibrary, std::string> open_curl_library(const char* file_name) {
  // Never closed: handles and connections live until the process ends.
  void* handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW binds every symbol here, so a broken library fails now rather than at some later
  // first call.
  if (handle == nullptr) return std::unexpected(fmt::format("libcurl could not be loaded: {}", dl_failure()));
  CurlLibrary curl;
  std::string missing;
  resolve(handle, "curl_global_init", curl.global_init, missing);
  resolve(handle, "curl_easy_init", curl.easy_init, missing);
  resolve(handle, "curl_easy_cleanup", curl.easy_cleanup, missing);
  resolve(handle, "curl_easy_reset", curl.easy_reset, missing);
  resolve(handle, "curl_easy_setopt", curl.easy_setopt, missing);
  resolve(handle, "curl_easy_perform", curl.easy_perform, missing);
  resolve(handle, "curl_easy_getinfo", curl.easy_getinfo, missing);
  resolve(handle, "curl_easy_strerror", curl.easy_strerror, missing);
  resolve(handle, "curl_slist_append", curl.slist_append, missing);
  resolve(handle, "curl_slist_free_all", curl.slist_free_all, missing);
  resolve(handle, "curl_url", curl.url, missing);
  resolve(handle, "curl_url_cleanup", curl.url_cleanup, missing);
  resolve(handle, "curl_url_set", curl.url_set, missing);
  resolve(handle, "curl_url_get", curl.url_get, missing);
  resolve(handle, "curl_free", curl.free, missing);
  if (!missing.empty()) {
    dlclose(handle);
    return std::unexpected(
        fmt::format("libcurl could not be loaded: {} does not provide {}", file_name, missing));
  }
  if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return std::unexpected(std::string("libcurl could not be initialised"));
  return curl;
}

std::expected<const CurlLibrary*, std::string> load_curl_library() {
  static std::once_flag once;
  // Starts as an error with empty text; call_once replaces it before any read below.
  static std::expected<CurlLibrary, std::string> loaded = std::unexpected(std::string());
  std::call_once(once, [] { loaded = open_curl_library(CURL_LIBRARY_NAME); });
  if (!loaded) return std::unexpected(loaded.error());
  // Points into the static itself, so the table stays valid for the rest of the process.
  return &*loaded;
}

}  // namespace vlk
