// The page shown when no command is given.
#include <gtest/gtest.h>

#include <string>

#include "cli/overview.hpp"
#include "output/color.hpp"

namespace vlk {
namespace {

// With escapes stripped, the page is a header with the version, then commands under three headings
// with their names padded to one column, then a closing hint using the given bin name. The search
// alias sits beside its command, man is not listed, and a first argument of true gives the header
// a plain asterisk.
TEST(Overview, PlainPageReadsLineByLine) {
  EXPECT_EQ(strip_escapes(render_overview(true, "vlk")),
            "* velkaris v0.9.0\n"
            "\n"
            "Search:\n"
            "  search, s   Search every source at once, merged, deduplicated and ranked\n"
            "  sources     List every source: what it covers, its protocol, its key, its docs\n"
            "  inspect     Read a dataset page's metadata and the files it lists\n"
            "  mcp         Serve search, sources and inspect to MCP clients over stdio\n"
            "\n"
            "Upkeep:\n"
            "  bench       Time every source on real queries and measure their overlap\n"
            "  cache       Show, warm or clear the cache\n"
            "  doctor      Check the environment, keys and cache, and report readiness\n"
            "\n"
            "Shell:\n"
            "  completion  Print a shell completion script; on a terminal, say where to save it\n"
            "  help        Explain a command or a topic: environment, exit-codes\n"
            "\n"
            "run vlk -h for a summary, vlk --help for everything\n");
}

// With the first argument false the header mark is ◆ and each part gets its own style, with the
// name column padded inside its styled span. The header always says velkaris; only the closing
// hint follows the bin name.
TEST(Overview, StylesAndNames) {
  const std::string page = render_overview(false, "velkaris");
  EXPECT_TRUE(page.starts_with("\x1b[1m\x1b[34m◆ velkaris\x1b[0m \x1b[90mv0.9.0\x1b[0m\n"));
  EXPECT_NE(page.find("\x1b[1m\x1b[34mUpkeep:\x1b[0m\n"), std::string::npos);
  EXPECT_NE(page.find("  \x1b[1m\x1b[32msearch, s  \x1b[0m Search every"), std::string::npos);
  EXPECT_TRUE(page.ends_with("\x1b[90mrun velkaris -h for a summary, velkaris --help for everything\x1b[0m\n"));
  EXPECT_EQ(strip_escapes(page).find("  man"), std::string::npos);
  EXPECT_TRUE(strip_escapes(render_overview(false, "vlk")).starts_with("◆ velkaris v0.9.0\n"));
}

}  // namespace
}  // namespace vlk
