"""End-to-end tests of the command line: start-up, usage errors, help,
version, the overview page, help topics and the surface description, run
through the real binary under both of its names."""

from __future__ import annotations

import json
import os
import re
import signal
import subprocess
import tempfile
import unittest

from harness import clean_env, listed_sources, run_vlk, vlk_bin

ANSI = re.compile(r"\x1b\[[0-9;]*m")
DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def run_as(name, args, env_extra=None, stdout=subprocess.PIPE):
    """Runs the program under `name` ("vlk" or "velkaris"): the symlink or the
    binary next to VELKARIS_BIN, in a clean environment."""
    binary = os.path.join(os.path.dirname(vlk_bin()), name)
    with tempfile.TemporaryDirectory(prefix="vlk-cli-") as home:
        env = clean_env(home, os.path.join(home, "cache"), env_extra)
        return subprocess.run([binary, *args], env=env, cwd=home, stdin=subprocess.DEVNULL, stdout=stdout,
                              stderr=subprocess.PIPE, encoding="utf-8", errors="replace", timeout=60)


# The variables read outside the command line and the source keys.
FIXED_VARIABLES = {"KAGGLE_CONFIG_DIR", "NO_COLOR", "CLICOLOR_FORCE", "ALL_PROXY", "NO_PROXY", "SSL_CERT_FILE",
                   "SSL_CERT_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "COLUMNS",
                   "VELKARIS_CACHE_MAX_MB"}


def expected_variables() -> set[str]:
    """Every variable `help environment` should list: those the surface
    description gives its arguments, every source's key and the fixed ones."""
    names = set(FIXED_VARIABLES) | {row["key_env"] for row in listed_sources() if row["key_env"]}
    commands = [json.loads(run_vlk(["help", "--json"]).stdout)["command"]]
    while commands:
        command = commands.pop()
        names.update(arg["env"] for arg in command["args"] if arg["env"])
        commands.extend(command["commands"])
    return names


def error_event(testcase, stderr):
    lines = [line for line in stderr.splitlines() if line]
    testcase.assertEqual(len(lines), 1, stderr)
    event = json.loads(lines[0])
    testcase.assertEqual(sorted(event), ["causes", "event", "message", "schema", "try"])
    testcase.assertEqual(event["schema"], "velkaris-events/1")
    testcase.assertEqual(event["event"], "error")
    return event


# Commands that get past the parser run offline or against nothing, so that
# no test reaches the network.
class UsageErrors(unittest.TestCase):
    def test_text_layout_and_status(self):
        out = run_vlk(["search", "x", "--color", "Never"])
        self.assertEqual(out.returncode, 2)
        self.assertEqual(out.stdout, "")
        self.assertEqual(out.stderr,
                         "error: invalid value 'Never' for '--color <WHEN>'\n"
                         "  [possible values: auto, always, never]\n\n"
                         "  tip: a similar value exists: 'never'\n\n"
                         "Usage: velkaris search [OPTIONS] <QUERY>...\n\n"
                         "For more information, try '--help'.\n")

    def test_cases_that_are_usage_errors(self):
        cases = [
            ["search"], ["inspect"], ["completion"], ["frobnicate"], ["cache", "help"], ["help", "s"],
            ["help", "foo"], ["completion", "Bash"], ["search", "x", "-n", "-1"], ["search", "x", "-n", "0x10"],
            ["search", "x", "-s", "zenodo,,kaggle"], ["search", "x", "-s", "nosuch"], ["search", "x", "-c", "Code"],
            ["search", "x", "--per-source", "0"], ["search", "x", "--per-source", "101"],
            ["--connect-timeout", "0", "sources"], ["search", "x", "--refresh", "--offline"],
            ["search", "-n"], ["search", "x", "-V"], ["--color"], ["--color", "--json", "sources"],
            ["cache", "warm", "-s", "zenodo"],
        ]
        for args in cases:
            with self.subTest(args=args):
                out = run_vlk(args)
                self.assertEqual(out.returncode, 2, out.stderr)
                self.assertTrue(out.stderr.startswith("error: "), out.stderr)
                self.assertEqual(out.stdout, "")

    def test_json_error_event(self):
        out = run_vlk(["--json", "search"])
        self.assertEqual(out.returncode, 2)
        self.assertEqual(out.stdout, "")
        event = error_event(self, out.stderr)
        self.assertEqual(event["message"], "the following required arguments were not provided:")
        self.assertEqual(event["causes"], ["<QUERY>..."])
        self.assertEqual(event["try"], "run with --help to see what is accepted")

        event = error_event(self, run_vlk(["sources", "--jsn", "--json"]).stderr)
        self.assertEqual(event["message"], "unexpected argument '--jsn' found")
        self.assertEqual(event["try"], "a similar argument exists: '--json'")

    def test_prescan_colour_and_plain_even_when_the_parse_fails(self):
        coloured = run_vlk(["--color", "always", "search"])
        self.assertEqual(coloured.returncode, 2)
        self.assertIn("\x1b[1m\x1b[31merror:\x1b[0m", coloured.stderr)
        # Upper-case names pass the scan but not the parser: a coloured error.
        upper = run_vlk(["--color", "ALWAYS", "sources"])
        self.assertEqual(upper.returncode, 2)
        self.assertIn("\x1b[", upper.stderr)
        for args in (["--plain", "--color", "always", "search"], ["--color", "always", "--no-color", "search"],
                     ["search"]):
            with self.subTest(args=args):
                out = run_vlk(args)
                self.assertEqual(out.returncode, 2)
                self.assertNotIn("\x1b", out.stderr)
        # "--json" as the value of --color is not the JSON switch.
        out = run_vlk(["--color", "--json", "sources"])
        self.assertEqual(out.returncode, 2)
        self.assertTrue(out.stderr.startswith("error: a value is required for '--color <WHEN>'"), out.stderr)

    def test_json_after_double_dash_is_a_query_word(self):
        out = run_vlk(["search", "--offline", "x", "--", "--json"])
        self.assertNotEqual(out.returncode, 2, out.stderr)
        self.assertFalse(out.stderr.startswith("{"), out.stderr)

    def test_environment_fallbacks_only_for_the_chosen_command(self):
        out = run_vlk(["sources"], env_extra={"VELKARIS_LIMIT": "abc", "VELKARIS_TIMEOUT": "x"})
        self.assertNotEqual(out.returncode, 2, out.stderr)
        self.assertNotIn("VELKARIS_LIMIT", out.stderr)
        out = run_vlk(["search", "x"], env_extra={"VELKARIS_LIMIT": "abc"})
        self.assertEqual(out.returncode, 2)
        self.assertIn("invalid value 'abc' for '--limit <N>' from VELKARIS_LIMIT", out.stderr)
        out = run_vlk(["search", "--offline", "x", "-n", "5"], env_extra={"VELKARIS_LIMIT": "abc"})
        self.assertNotEqual(out.returncode, 2, out.stderr)
        for name, value in (("VELKARIS_PER_SOURCE", "0"), ("VELKARIS_EXCLUDE", "zenodo,"),
                            ("VELKARIS_TIMEOUT", "-1"), ("VELKARIS_CONNECT_TIMEOUT", "0")):
            with self.subTest(name=name):
                out = run_vlk(["search", "x"], env_extra={name: value})
                self.assertEqual(out.returncode, 2, out.stderr)
                self.assertIn(name, out.stderr)


class CacheBudgetVariable(unittest.TestCase):
    COMMANDS = [[], ["search", "x"], ["sources"], ["inspect", "https://example.org/d"], ["mcp"], ["bench"],
                ["cache", "info"], ["cache", "warm"], ["cache", "clear"], ["doctor"], ["completion", "zsh"],
                ["man"], ["help"]]

    def test_bad_values_are_usage_errors_for_every_command(self):
        for value in ("0", "10001", "-1", "+", "5MB", "1e3", "100.0", "", "   "):
            for args in self.COMMANDS:
                with self.subTest(value=value, args=args):
                    out = run_vlk(args, env_extra={"VELKARIS_CACHE_MAX_MB": value})
                    self.assertEqual(out.returncode, 2, out.stderr)
                    self.assertEqual(out.stdout, "")
                    self.assertEqual(out.stderr,
                                     f"error: invalid value '{value}' for VELKARIS_CACHE_MAX_MB: whole megabytes "
                                     "from 1 to 10000\n\ntip: set it to a number such as 100, or unset it for the "
                                     "30 MB default\n")

    def test_json_event(self):
        for args in self.COMMANDS:
            with self.subTest(args=args):
                out = run_vlk(["--json", *args], env_extra={"VELKARIS_CACHE_MAX_MB": "0"})
                self.assertEqual(out.returncode, 2)
                event = error_event(self, out.stderr)
                self.assertEqual(event["message"],
                                 "invalid value '0' for VELKARIS_CACHE_MAX_MB: whole megabytes from 1 to 10000")
                self.assertEqual(event["try"], "set it to a number such as 100, or unset it for the 30 MB default")
                self.assertEqual(event["causes"], [])

    def test_good_values_pass(self):
        for value in (" 250 ", "+5", "00100", "1", "10000"):
            with self.subTest(value=value):
                out = run_vlk(["help", "exit-codes"], env_extra={"VELKARIS_CACHE_MAX_MB": value})
                self.assertEqual(out.returncode, 0, out.stderr)

    def test_parse_errors_and_displays_come_first(self):
        self.assertEqual(run_vlk(["--help"], env_extra={"VELKARIS_CACHE_MAX_MB": "0"}).returncode, 0)
        out = run_vlk(["search"], env_extra={"VELKARIS_CACHE_MAX_MB": "0"})
        self.assertIn("<QUERY>", out.stderr)


class HelpAndVersion(unittest.TestCase):
    LEVELS = [[], ["search"], ["s"], ["sources"], ["inspect"], ["mcp"], ["bench"], ["cache"], ["cache", "info"],
              ["cache", "warm"], ["cache", "clear"], ["doctor"], ["completion"], ["man"], ["help"]]

    def test_help_flags_at_every_level(self):
        for level in self.LEVELS:
            for flag in ("-h", "--help"):
                with self.subTest(level=level, flag=flag):
                    out = run_vlk([*level, flag])
                    self.assertEqual(out.returncode, 0, out.stderr)
                    self.assertEqual(out.stderr, "")
                    self.assertIn("Usage: velkaris", out.stdout)
                    self.assertIn("-h, --help", out.stdout)

    def test_version_at_the_top_only(self):
        for flag in ("-V", "--version"):
            out = run_vlk([flag])
            self.assertEqual((out.returncode, out.stdout, out.stderr), (0, "velkaris 0.9.0\n", ""))
            self.assertEqual(run_vlk(["--json", flag]).stdout, "velkaris 0.9.0\n")
        self.assertEqual(run_vlk(["sources", "-V"]).returncode, 2)

    def test_cache_alone_shows_its_help(self):
        out = run_vlk(["cache"])
        self.assertEqual(out.returncode, 0)
        self.assertIn("Usage: velkaris cache [OPTIONS] <COMMAND>", out.stdout)

    def test_usage_lines_name_the_program_as_started(self):
        self.assertIn("Usage: vlk search [OPTIONS] <QUERY>...", run_as("vlk", ["search", "-h"]).stdout)
        self.assertIn("Usage: velkaris search [OPTIONS] <QUERY>...", run_as("velkaris", ["search", "-h"]).stdout)
        self.assertIn("Usage: vlk search", run_as("vlk", ["help", "search"]).stdout)
        self.assertIn("Usage: vlk search", run_as("vlk", ["search"]).stderr)

    def test_short_and_long_help(self):
        short = run_vlk(["-h"]).stdout
        self.assertNotIn("--no-progress", short)
        self.assertTrue(short.rstrip("\n").endswith("one field per line"))
        full = run_vlk(["--help"]).stdout
        self.assertIn("--no-progress", full)
        self.assertIn("Possible values:", full)
        self.assertIn("Report bugs at ", full)
        self.assertEqual(run_vlk(["help"]).stdout, full)
        self.assertEqual(run_vlk(["help", "search"]).stdout, run_vlk(["search", "--help"]).stdout)

    def test_help_is_coloured_only_when_asked(self):
        self.assertNotIn("\x1b", run_vlk(["--help"]).stdout)
        coloured = run_vlk(["--color", "always", "--help"]).stdout
        self.assertIn("\x1b[1m\x1b[34mUsage:\x1b[0m", coloured)
        self.assertEqual(ANSI.sub("", coloured), run_vlk(["--help"]).stdout)
        self.assertNotIn("\x1b", run_vlk(["--plain", "--color", "always", "--help"]).stdout)


class OverviewPage(unittest.TestCase):
    def test_plain_page_under_both_names(self):
        out = run_as("vlk", ["--plain"])
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.split("\n")
        self.assertEqual(len(lines), 19)  # 18 lines and the final line break
        self.assertEqual(lines[0], "* velkaris v0.9.0")
        self.assertEqual(lines[3], "  search, s   Search every source at once, merged, deduplicated and ranked")
        self.assertEqual(lines[17], "run vlk -h for a summary, vlk --help for everything")
        out = run_as("velkaris", [])
        self.assertTrue(out.stdout.startswith("◆ velkaris v0.9.0\n"))
        self.assertIn("run velkaris -h for a summary, velkaris --help for everything\n", out.stdout)
        self.assertNotIn("  man", out.stdout)
        self.assertNotIn("\x1b", out.stdout)

    def test_colour(self):
        out = run_vlk(["--color", "always"])
        self.assertTrue(out.stdout.startswith("\x1b[1m\x1b[34m◆ velkaris\x1b[0m \x1b[90mv0.9.0\x1b[0m\n"))
        self.assertIn("\x1b[1m\x1b[32msearch, s  \x1b[0m Search", out.stdout)
        self.assertNotIn("\x1b", run_vlk(["--color", "always", "--no-color"]).stdout)

    def test_json_gives_the_surface_instead(self):
        for args in (["--json"], ["--json", "--plain"]):
            out = run_vlk(args)
            self.assertEqual(out.returncode, 0)
            self.assertEqual(json.loads(out.stdout)["schema"], "velkaris-surface/1")


class HelpTopics(unittest.TestCase):
    def test_text_topics(self):
        codes = run_vlk(["help", "exit-codes"]).stdout.splitlines()
        self.assertEqual(codes, [
            "  0    success; for search, at least one source answered, even with no results",
            "  1    failure: an error, every source failed or none could run, or a catalog failed to download",
            "  2    usage error: an unknown command, flag or value",
            "  130  interrupted by Ctrl-C"])
        env = run_vlk(["help", "environment"]).stdout.splitlines()
        self.assertEqual({line.split()[0] for line in env}, expected_variables())
        self.assertEqual(len(env), len(expected_variables()))
        self.assertTrue(env[0].startswith("  ALL_PROXY "))
        self.assertTrue(env[-1].startswith("  XDG_STATE_HOME "))

    def test_json_topics(self):
        env = json.loads(run_vlk(["help", "environment", "--json"]).stdout)
        self.assertEqual(env["schema"], "velkaris-environment/1")
        self.assertEqual([row["name"] for row in env["variables"]], sorted(expected_variables()))
        self.assertEqual(sorted(env["variables"][0]), ["meaning", "name"])
        codes = json.loads(run_vlk(["help", "exit-codes", "--json"]).stdout)
        self.assertEqual([row["code"] for row in codes["exit_codes"]], [0, 1, 2, 130])
        command = json.loads(run_as("vlk", ["help", "search", "--json"]).stdout)
        self.assertEqual(command["schema"], "velkaris-command/1")
        self.assertEqual(command["command"]["name"], "search")

    def test_surface_document_matches_the_golden_file(self):
        with open(os.path.join(DATA_DIR, "help_surface.json"), encoding="utf-8") as f:
            golden = json.load(f)
        for name, args in (("vlk", ["help", "--json"]), ("velkaris", ["--json"])):
            with self.subTest(name=name):
                out = run_as(name, args)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertEqual(out.stdout.count("\n"), 1)  # compact through a pipe
                self.assertEqual(json.loads(out.stdout), golden)


class BrokenPipesAndFailures(unittest.TestCase):
    def run_into_closed_pipe(self, args):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            return run_as("vlk", args, stdout=write_end)
        finally:
            os.close(write_end)

    def test_a_closed_stdout_ends_quietly(self):
        for args in (["--help"], ["help", "--json"], ["--plain"], ["help", "environment"]):
            with self.subTest(args=args):
                out = self.run_into_closed_pipe(args)
                self.assertIn(out.returncode, (0, -signal.SIGPIPE))
                self.assertEqual(out.stderr, "")

    def test_head_of_the_output_ends_quietly(self):
        for args in ("--help", "help --json"):
            with self.subTest(args=args):
                out = subprocess.run(["bash", "-c", f'"$VLK" {args} | head -c 10'],
                                     env={**os.environ, "VLK": vlk_bin()}, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, encoding="utf-8", timeout=60)
                self.assertEqual(out.returncode, 0)
                self.assertEqual(len(out.stdout), 10)
                self.assertEqual(out.stderr, "")

    def test_quiet_json_failure_still_prints_its_event(self):
        out = run_vlk(["--quiet", "--json", "inspect", "--offline", "http://127.0.0.1:9/none"])
        self.assertEqual(out.returncode, 1, out.stderr)
        error_event(self, out.stderr)
        out = run_vlk(["--quiet", "--json", "search"])
        self.assertEqual(out.returncode, 2)
        error_event(self, out.stderr)


if __name__ == "__main__":
    unittest.main()
