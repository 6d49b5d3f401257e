/*
 * Covers how failures become output. build_error_report splits an Error chain into a Failure
 * holding a headline, causes and a try hint. failure_event turns that Failure into a JSON event
 * object, and report_run_error prints it on stderr as text or as one event line and returns the
 * exit status. Usage errors take a second path: failure_from_usage_text parses the parser's
 * rendered text, and report_usage_error prints that text or its event, or sends help and version
 * displays to stdout. The fixture clears the colour variables, so Auto decisions depend only on
 * the captured stream.
 */
#include <gtest/gtest.h>

#include "build_info.hpp"
#include "output/error_report.hpp"
#include "support/output_capture.hpp"

namespace vlk {
namespace {

using output_testing::EnvScope;
using output_testing::OutputCapture;
using Strings = std::vector<std::string>;

// The second line carries the hint marker: a newline, two spaces, Try: and padding. The tests
// below check where the message is split.
const std::string HOME_ERROR = "cannot locate your home directory\n  Try:   set HOME to your home directory";

// Clears the colour variables through its EnvScope member before each test, so the machine's own
// environment cannot turn colour on.
class ErrorReports : public ::testing::Test {
 protected:
  ErrorReports() { output_testing::clear_color_environment(env_); }
  EnvScope env_;
};

// Only the marker and its padding are removed. The text before the marker is the message, and the
// trimmed text after it is the hint.
TEST(BuildErrorReport, SplitsTheHintOffTheHeadline) {
  const Failure failure = build_error_report(Error(HOME_ERROR));
  EXPECT_EQ(failure.message, "cannot locate your home directory");
  EXPECT_EQ(failure.try_hint, "set HOME to your home directory");
  EXPECT_TRUE(failure.causes.empty());
}

// With no marker, the hint falls back to a fixed sentence that names the issue page.
TEST(BuildErrorReport, DefaultHintPointsAtTheIssuePage) {
  const Failure failure = build_error_report(Error("something broke"));
  EXPECT_EQ(failure.message, "something broke");
  EXPECT_EQ(failure.try_hint, std::string("if this keeps happening, report it at ") + PROJECT_ISSUES_URL);
}

// A marker with nothing after it gives an empty hint, not the default. Only the first marker
// splits, so a second one stays inside the hint. The marker may follow several lines and may be
// padded with a tab, and a trailing newline is trimmed from the hint.
TEST(BuildErrorReport, EdgeCasesOfTheHintMarker) {
  Failure failure = build_error_report(Error("message\n  Try:   "));
  EXPECT_EQ(failure.message, "message");
  EXPECT_EQ(failure.try_hint, "");
  failure = build_error_report(Error("a\n  Try: first\n  Try: second"));
  EXPECT_EQ(failure.message, "a");
  EXPECT_EQ(failure.try_hint, "first\n  Try: second");
  failure = build_error_report(Error("two lines\nsecond\n  Try:\tdo it\n"));
  EXPECT_EQ(failure.message, "two lines\nsecond");
  EXPECT_EQ(failure.try_hint, "do it");
}

// context wraps an error in a new outer message. Only the outermost message is split at the
// marker. The inner messages become causes, listed from outer to inner, with their text left as it
// is.
TEST(BuildErrorReport, CausesInChainOrderUnsplit) {
  const Error error = Error("inner\n  Try:   not split").context("middle").context("outer\n  Try:   hint");
  const Failure failure = build_error_report(error);
  EXPECT_EQ(failure.message, "outer");
  EXPECT_EQ(failure.try_hint, "hint");
  EXPECT_EQ(failure.causes, (Strings{"middle", "inner\n  Try:   not split"}));
}

// Keys come out in sorted order, the hint is stored under the key try, and a schema tag is added.
TEST(FailureEvent, KeysPrintSorted) {
  const Failure failure{"m", {"c1", "c2"}, "t"};
  EXPECT_EQ(failure_event(failure).dump(),
            "{\"causes\":[\"c1\",\"c2\"],\"event\":\"error\",\"message\":\"m\",\"schema\":\"velkaris-events/1\","
            "\"try\":\"t\"}");
}

// The status is 1, and the text is Error:, the headline, then the Try: line. Auto into a pipe
// gives no escapes, while Always styles only the Error: label.
TEST_F(ErrorReports, RunErrorAsTextWithColourAndWithout) {
  {
    OutputCapture capture(StdStream::Stderr, /*terminal=*/false);
    EXPECT_EQ(report_run_error(Error(HOME_ERROR), false, ColorChoice::Auto), 1);
    EXPECT_EQ(capture.text(), "Error: cannot locate your home directory\n  Try:   set HOME to your home directory\n");
  }
  // The first capture ends with its block, so this second capture of stderr starts on empty
  // output.
  OutputCapture capture(StdStream::Stderr, /*terminal=*/false);
  EXPECT_EQ(report_run_error(Error(HOME_ERROR), false, ColorChoice::Always), 1);
  EXPECT_EQ(capture.text(),
            "\x1b[1m\x1b[31mError:\x1b[0m cannot locate your home directory\n"
            "  Try:   set HOME to your home directory\n");
}

// Each cause gets its own Cause: line between the headline and the Try: line, and here the hint is
// the issue-page default.
TEST_F(ErrorReports, RunErrorWithCausesAsTextAndAsEvent) {
  const Error error = Error("connection reset").context("cannot read the catalog").context("cache warm failed");
  {
    OutputCapture capture(StdStream::Stderr);
    EXPECT_EQ(report_run_error(error, false, ColorChoice::Never), 1);
    EXPECT_EQ(capture.text(),
              "Error: cache warm failed\n"
              "  Cause: cannot read the catalog\n"
              "  Cause: connection reset\n"
              "  Try:   if this keeps happening, report it at " + std::string(PROJECT_ISSUES_URL) + "\n");
  }
  OutputCapture capture(StdStream::Stderr);
  // Under JSON the colour choice plays no part, and the whole report is one compact line ending in
  // a newline.
  EXPECT_EQ(report_run_error(error, true, ColorChoice::Always), 1);
  EXPECT_EQ(capture.text(),
            "{\"causes\":[\"cannot read the catalog\",\"connection reset\"],\"event\":\"error\","
            "\"message\":\"cache warm failed\",\"schema\":\"velkaris-events/1\",\"try\":\"if this keeps happening, "
            "report it at " + std::string(PROJECT_ISSUES_URL) + "\"}\n");
}

TEST_F(ErrorReports, RunErrorAsOneJsonEvent) {
  OutputCapture capture(StdStream::Stderr);
  EXPECT_EQ(report_run_error(Error(HOME_ERROR), true, ColorChoice::Auto), 1);
  EXPECT_EQ(capture.text(),
            "{\"causes\":[],\"event\":\"error\",\"message\":\"cannot locate your home directory\","
            "\"schema\":\"velkaris-events/1\",\"try\":\"set HOME to your home directory\"}\n");
}

// A BrokenPipe kind on the inner error, under a context, makes the report print nothing and return
// 0, for text and JSON alike. Another IoKind still gives 1.
TEST_F(ErrorReports, BrokenPipeAnywhereInTheChainIsSilentSuccess) {
  const Error deep = Error("cannot write to stdout: Broken pipe", IoKind::BrokenPipe).context("cannot print the list");
  for (const bool json : {false, true}) {
    OutputCapture capture(StdStream::Stderr);
    EXPECT_EQ(report_run_error(deep, json, ColorChoice::Always), 0);
    EXPECT_EQ(capture.text(), "");
  }
  OutputCapture capture(StdStream::Stderr);
  EXPECT_EQ(report_run_error(Error("disk full", IoKind::Other), false, ColorChoice::Never), 1);
}

// The styling and the carriage return are dropped. The first non-blank line, minus its error:
// prefix, is the message. Later indented lines, trimmed, become causes, and the last tip: line
// gives the hint. Blank lines, the Usage: line and the closing help pointer are not causes.
TEST(UsageText, LineRules) {
  const std::string rendered =
      "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '--bogus' found\r\n"
      "\n"
      "  tip: to pass '--bogus' as a value, use '-- --bogus'\n"
      "  a remaining line \n"
      "  tip: the later tip wins\n"
      "\n"
      "Usage: velkaris [OPTIONS] <COMMAND>\n"
      "\n"
      "For more information, try '--help'.\n";
  const Failure failure = failure_from_usage_text(rendered);
  EXPECT_EQ(failure.message, "unexpected argument '--bogus' found");
  EXPECT_EQ(failure.causes, (Strings{"a remaining line"}));
  EXPECT_EQ(failure.try_hint, "the later tip wins");
}

// Leading blank and space-only lines are skipped before the headline. The indented placeholder
// line becomes a cause, and with no tip line the hint points at --help.
TEST(UsageText, WithoutTipTheHintPointsAtHelp) {
  const Failure failure = failure_from_usage_text(
      "\n  \nerror: the following required arguments were not provided:\n  <QUERY>...\n\nUsage: vlk search <QUERY>...\n");
  EXPECT_EQ(failure.message, "the following required arguments were not provided:");
  EXPECT_EQ(failure.causes, (Strings{"<QUERY>..."}));
  EXPECT_EQ(failure.try_hint, "run with --help to see what is accepted");
}

// A headline without the error: prefix is kept whole. Input made only of whitespace gives an empty
// message and no causes, but still the --help hint.
TEST(UsageText, HeadlineWithoutPrefixOrNothingAtAll) {
  EXPECT_EQ(failure_from_usage_text("plain message").message, "plain message");
  const Failure empty = failure_from_usage_text(" \n\n");
  EXPECT_EQ(empty.message, "");
  EXPECT_TRUE(empty.causes.empty());
  EXPECT_EQ(empty.try_hint, "run with --help to see what is accepted");
}

// Under JSON a usage error is one event on stderr with status 2, and nothing reaches stdout. The
// unindented tip: line still becomes the hint.
TEST_F(ErrorReports, CacheBudgetUsageErrorUnderJson) {
  const UsageError error{UsageError::Kind::Error,
                         "error: invalid value '0' for VELKARIS_CACHE_MAX_MB: whole megabytes from 1 to 10000\n\n"
                         "tip: set it to a number such as 100, or unset it for the 30 MB default\n",
                         ColorChoice::Auto};
  OutputCapture err(StdStream::Stderr);
  OutputCapture out(StdStream::Stdout);
  EXPECT_EQ(report_usage_error(error, true), 2);
  EXPECT_EQ(err.text(),
            "{\"causes\":[],\"event\":\"error\",\"message\":\"invalid value '0' for VELKARIS_CACHE_MAX_MB: whole "
            "megabytes from 1 to 10000\",\"schema\":\"velkaris-events/1\",\"try\":\"set it to a number such as 100, "
            "or unset it for the 30 MB default\"}\n");
  EXPECT_EQ(out.text(), "");
}

// Without JSON the parser text is written as it is, escapes included, and a newline is added only
// when the text lacks one.
TEST_F(ErrorReports, UsageErrorWithoutJsonPrintsTheParserTextOnStderr) {
  const std::string rendered = "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '--bogus' found\n";
  {
    OutputCapture err(StdStream::Stderr);
    EXPECT_EQ(report_usage_error({UsageError::Kind::Error, rendered, ColorChoice::Always}, false), 2);
    EXPECT_EQ(err.text(), rendered);
  }
  OutputCapture err(StdStream::Stderr);
  EXPECT_EQ(report_usage_error({UsageError::Kind::Error, "error: no newline", ColorChoice::Never}, false), 2);
  EXPECT_EQ(err.text(), "error: no newline\n");
}

// Help, help shown on missing arguments, and the version are displays, not errors. They go to
// stdout with status 0 whether or not JSON was asked for.
TEST_F(ErrorReports, DisplaysGoToStdoutWithStatusZeroEvenUnderJson) {
  for (const auto kind : {UsageError::Kind::Help, UsageError::Kind::HelpOnMissing, UsageError::Kind::Version}) {
    for (const bool json : {false, true}) {
      OutputCapture err(StdStream::Stderr);
      OutputCapture out(StdStream::Stdout, /*terminal=*/false);
      EXPECT_EQ(report_usage_error({kind, "\x1b[1mUsage:\x1b[0m velkaris\n", ColorChoice::Auto}, json), 0);
      EXPECT_EQ(out.text(), "Usage: velkaris\n");  // auto into a pipe: styles stripped
      EXPECT_EQ(err.text(), "");
    }
  }
}

}  // namespace
}  // namespace vlk
