// The one way into toml++. Without NDEBUG it checks its own invariants with
// assert; with NDEBUG it tells the compiler to assume them instead, and clang
// builds on that. Input can break one: a control character where a table's
// name begins fails a check that the parser's own error path would have
// answered. So here, in every build type, each check is made, and a failed
// one throws TomlCheckFailed out of the parse, which its caller takes as a
// parse error, as it takes the errors the parser itself throws.
//
// A check inside one of toml++'s noexcept helpers would still end the
// program, as assert would, so none may fail: its UTF-8 decoder is never
// fed past a bad byte (its reader stops there with a parse error, and here
// sees only valid UTF-8 anyway), and only its scanner of values that are not
// strings steps back further than the history of characters it keeps, a
// scanner lib/toml_string_lines lets no text reach. That scan mirrors the language
// of TOML 1.0, so toml++'s unreleased features stay off.
#pragma once

namespace vlk {

struct TomlCheckFailed {};

[[noreturn]] inline void fail_toml_check() { throw TomlCheckFailed{}; }

}  // namespace vlk

// toml++ takes our TOML_ASSERT only while NDEBUG is not defined, so it is
// lifted for its headers alone. They include <cassert> only without a
// TOML_ASSERT of ours, so assert keeps its meaning outside.
#ifdef NDEBUG
#define VELKARIS_TOML_LIFTED_NDEBUG
#undef NDEBUG
#endif
#define TOML_EXCEPTIONS 1
#define TOML_ENABLE_UNRELEASED_FEATURES 0
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::vlk::fail_toml_check())
#include <toml++/toml.h>
#ifdef VELKARIS_TOML_LIFTED_NDEBUG
#undef VELKARIS_TOML_LIFTED_NDEBUG
#define NDEBUG 1
#endif
