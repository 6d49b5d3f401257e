/*
 * Tests `certificate_hint`, which chooses the advice text from `SSL_CERT_FILE` and `SSL_CERT_DIR`.
 * The fixture saves both variables and clears them before each test, then puts them back
 * afterwards, so every case starts with neither set and the process environment is left as it was
 * found. A scratch directory supplies a readable bundle, a directory, a missing path and a named
 * pipe. Against these, the cases check which setting the hint names first, how odd bytes in a path
 * are shown, and that a pipe is refused without blocking.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "net/send.hpp"
#include "support/scratch_dir.hpp"

namespace vlk {
namespace {

// Expected whenever neither variable is set or every path they name is readable and of the right
// kind.
const std::string DEFAULT_ADVICE =
    "install the distribution's ca-certificates package, or point SSL_CERT_FILE at a PEM bundle of root certificates";

// `shown` is the path as the hint prints it, between quotes, after any byte cleanup that
// `certificate_hint` performs.
std::string file_advice(const std::string& shown) {
  return "SSL_CERT_FILE names \"" + shown +
         "\", which cannot be read; point it at a PEM bundle of root certificates, or unset it to use the system's";
}
std::string dir_advice(const std::string& shown) {
  return "SSL_CERT_DIR names \"" + shown +
         "\", which cannot be read; point it at a directory of root certificates, or unset it to use the system's";
}

class CertificateHint : public ::testing::Test {
 protected:
  // The values are saved before unsetting, so TearDown can restore what the process had even when
  // a test fails midway.
  void SetUp() override {
    saved_file_ = read("SSL_CERT_FILE");
    saved_dir_ = read("SSL_CERT_DIR");
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
  }
  void TearDown() override {
    restore("SSL_CERT_FILE", saved_file_);
    restore("SSL_CERT_DIR", saved_dir_);
  }
  // Returns nullopt for an unset variable and a string for one that is set. This keeps "unset"
  // apart from "set but empty", which the `""` case depends on.
  static std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  // The helper both sets and clears a variable, so a case whose value is nullopt removes whatever
  // the previous case set.
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

  testing_support::ScratchDir scratch_;
  std::optional<std::string> saved_file_, saved_dir_;
};

TEST_F(CertificateHint, NamesTheFirstUnreadableSetting) {
  const std::string bundle = (scratch_ / "roots.pem").string();
  testing_support::write_file(bundle, "-----BEGIN CERTIFICATE-----\n");
  const std::string dir = scratch_.path().string();
  const std::string missing = (scratch_ / "missing").string();
  struct Case {
    std::optional<std::string> file, dirs;
    std::string expected;
  };
  // `SSL_CERT_FILE` is checked before `SSL_CERT_DIR`. `SSL_CERT_DIR` is a colon-separated list:
  // empty entries are skipped, and only the first unreadable entry is named. In
  // `dir::missing:/also-missing`, the empty entry is passed over, `missing` is named and
  // `/also-missing` is never reported. A trailing colon, as in `dir:`, adds nothing.
  const Case cases[] = {
      {std::nullopt, std::nullopt, DEFAULT_ADVICE},
      {bundle, std::nullopt, DEFAULT_ADVICE},
      {dir, std::nullopt, file_advice(dir)},                  // a directory is not a bundle
      {missing, ":" + missing, file_advice(missing)},         // the directories are then not looked at
      {"", std::nullopt, file_advice("")},                    // set but empty
      {bundle, ":" + missing, dir_advice(missing)},
      {std::nullopt, dir + "::" + missing + ":/also-missing", dir_advice(missing)},
      {std::nullopt, dir + ":", DEFAULT_ADVICE},
      {std::nullopt, bundle, dir_advice(bundle)},             // a file is not a directory
  };
  for (const auto& c : cases) {
    restore("SSL_CERT_FILE", c.file);
    restore("SSL_CERT_DIR", c.dirs);
    // An unset variable is printed as "-" so the failing case can be identified.
    EXPECT_EQ(certificate_hint(), c.expected) << c.file.value_or("-") << " | " << c.dirs.value_or("-");
  }
}

TEST_F(CertificateHint, ShowsOddBytesAsOneSafeLine) {
  ::setenv("SSL_CERT_FILE", "/no/such\xFF/file\nname", 1);
  EXPECT_EQ(certificate_hint(), file_advice("/no/such\xEF\xBF\xBD/file name"));
}

// A pipe is not a bundle either, and looking at it must not wait for a
// writer that never comes.
TEST_F(CertificateHint, PipeIsNotABundleAndDoesNotBlock) {
  const std::string fifo = (scratch_ / "roots.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::setenv("SSL_CERT_FILE", fifo.c_str(), 1);
  // The hint runs on another thread so that a blocking open of the FIFO shows up as a timeout
  // instead of hanging the test binary.
  auto hint = std::async(std::launch::async, [] { return certificate_hint(); });
  if (hint.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Release the blocked reader so the test can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    // The writer is closed only if the open succeeded. Opening it is what lets the blocked reader
    // return.
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "certificate_hint blocked on a pipe";
  }
  // `get()` waits for the thread either way, and the FIFO must be reported like any other
  // unreadable bundle.
  EXPECT_EQ(hint.get(), file_advice(fifo));
}

}  // namespace
}  // namespace vlk
