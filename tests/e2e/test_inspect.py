"""End-to-end tests of `velkaris inspect`: saved landing pages and a
Croissant answer served by the loopback fixture proxy, read through a pipe,
on a pseudo-terminal and as JSON, and the errors with their exact texts."""

from __future__ import annotations

import fcntl
import json
import os
import pty
import select
import struct
import subprocess
import termios
import unittest

from harness import Answer, ProxyTestCase

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "inspect")

PAGE_URL = "https://repo.example/records/42"
HF_URL = "https://huggingface.co/datasets/ylecun/mnist/tree/main"
CROISSANT_PATH = "/api/datasets/ylecun/mnist/croissant"

SHA256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
MD5 = "d41d8cd98f00b204e9800998ecf8427e"

# The page's name with every control character (ESC, BEL, U+009B) a space.
EVIL_NAME = "Evil  [2J [31mred [0m title  ]8;;https://evil.example click ]8;;   1m end"

GRAPH_FIELDS = (
    "name         Ocean heat content 1955-2023\n"
    "url          https://repo.example/records/42\n"
    "identifier   https://doi.org/10.5555/ohc.2024\n"
    "license      https://creativecommons.org/licenses/by/4.0/\n"
    "creator      Ada Lovelace, Grace Hopper\n"
    "publisher    Ocean Climate Lab\n"
    "modified     2024-03-01\n"
    "published    2024-01-15\n"
    "keywords     ocean, heat content, climate\n"
    "temporal     1955/2023\n"
    "spatial      Global ocean\n"
)
DESCRIPTION = ("Gridded & annual ocean heat content estimates for the upper 2000 m of the global ocean, "
               "with uncertainties.")

GRAPH_FILES = [
    {"checksum": f"sha256:{SHA256}", "format": "application/x-netcdf", "name": "ohc_annual.nc",
     "size_bytes": 1048576, "url": "https://repo.example/files/ohc_annual.nc"},
    {"checksum": f"md5:{MD5}", "format": "application/x-netcdf", "name": "ohc_monthly.nc",
     "size_bytes": 1500000, "url": "https://repo.example/files/ohc_monthly.nc"},
    {"format": "text/plain", "name": "README.txt", "size_bytes": 2048, "url": "https://repo.example/files/README.txt"},
    {"format": "application/zip", "name": "ohc_daily.zip", "size_bytes": 10_000_000_000,
     "url": "https://repo.example/files/ohc_daily.zip"},
    {"name": "flag.bin", "size_bytes": 1},
    {"name": "extras.tar"},
    {"format": "text/csv", "name": "tiny.csv", "size_bytes": 12},
]


def read_data(name: str) -> bytes:
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def html(name: str, **kwargs) -> Answer:
    return Answer(body=read_data(name), headers={"Content-Type": "text/html; charset=utf-8"}, **kwargs)


def run_on_terminal(args, env, columns: int, cwd: str, stderr_too: bool = False) -> tuple[int, str, str]:
    """Runs the binary with stdout (and with `stderr_too` stderr) on a
    pseudo-terminal of `columns`, stdin on the null device, and returns
    (status, terminal text, stderr when it was a pipe)."""
    from harness import vlk_bin
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    attributes = termios.tcgetattr(follower)
    attributes[1] &= ~termios.ONLCR  # keep "\n" as it was written
    termios.tcsetattr(follower, termios.TCSANOW, attributes)
    process = subprocess.Popen([vlk_bin(), *args], env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=follower,
                               stderr=follower if stderr_too else subprocess.PIPE)
    os.close(follower)
    chunks = []
    while True:
        ready, _, _ = select.select([leader], [], [], 30)
        if not ready:
            break
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # the follower side closed
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(leader)
    stderr = ""
    if process.stderr:
        stderr = process.stderr.read().decode("utf-8", "replace")
        process.stderr.close()
    status = process.wait(timeout=30)
    return status, b"".join(chunks).decode("utf-8", "replace"), stderr


class InspectCase(ProxyTestCase):
    def terminal(self, args, columns: int, env_extra=None, stderr_too: bool = False) -> tuple[int, str, str]:
        from harness import clean_env
        env = clean_env(self.home.home, self.home.cache_dir, self.vlk_env(env_extra))
        return run_on_terminal(args, env, columns, self.home.home, stderr_too)

    def assertInspectError(self, out, message: str, hint: str, causes=()) -> None:
        self.assertEqual(out.returncode, 1, out.stderr)
        self.assertEqual(out.stdout, "")
        lines = out.stderr.splitlines()
        error_at = lines.index(f"Error: {message}")
        self.assertEqual(lines[error_at + 1:], [*(f"  Cause: {c}" for c in causes), f"  Try:   {hint}"])


class GraphPageTest(InspectCase):
    def setUp(self) -> None:
        super().setUp()
        self.proxy.route("repo.example", "/records/42", html("graph_page.html"))

    def test_pipe_text_lists_fields_then_one_line_per_file(self):
        out = self.run_vlk(["inspect", PAGE_URL])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, f"\u25b8 reading {PAGE_URL}\n")
        self.assertEqual(out.stdout, GRAPH_FIELDS + f"description  {DESCRIPTION}\n" + (
            f"files        ohc_annual.nc  application/x-netcdf  1.0 MB  sha256:{SHA256}  "
            "https://repo.example/files/ohc_annual.nc\n"
            f"             ohc_monthly.nc  application/x-netcdf  1.5 MB  md5:{MD5}  "
            "https://repo.example/files/ohc_monthly.nc\n"
            "             README.txt  text/plain  2.0 KB  https://repo.example/files/README.txt\n"
            "             ohc_daily.zip  application/zip  10.0 GB  https://repo.example/files/ohc_daily.zip\n"
            "             flag.bin  1 B\n"
            "             extras.tar  about 3 MB\n"
            "             tiny.csv  text/csv  12 B\n"))
        [request] = self.proxy.requests
        self.assertEqual((request.method, request.path, request.header("Authorization")), ("GET", "/records/42", None))
        self.assertNoUnmatched()

    def test_json_document_holds_the_node_and_the_files(self):
        out = self.run_vlk(["--json", "inspect", PAGE_URL])
        self.assertEqual(out.returncode, 0, out.stderr)
        document = json.loads(out.stdout)
        self.assertEqual(list(document), ["dataset", "files", "schema", "url"])
        self.assertEqual((document["schema"], document["url"]), ("velkaris-inspect/1", PAGE_URL))
        self.assertEqual(document["files"], GRAPH_FILES)
        self.assertEqual(document["dataset"]["@id"], "https://doi.org/10.5555/ohc.2024")
        self.assertEqual(document["dataset"]["schema:name"], "Ocean heat content 1955-2023")
        self.assertEqual(document["dataset"]["distribution"][0], {"@id": "#f-bytes"})
        self.assertNotIn("@graph", document)
        self.assertEqual(json.loads(out.stderr), {"event": "stage", "message": f"reading {PAGE_URL}",
                                                  "schema": "velkaris-events/1"})

    def test_terminal_table_with_totals_and_link_lines(self):
        status, stdout, stderr = self.terminal(["inspect", PAGE_URL], 120)
        self.assertEqual(status, 0, stderr)
        files = stdout[stdout.index("files "):].splitlines()
        self.assertEqual(files, [
            "files        7 files, 10.0 GB in the 6 with a size",
            "             ohc_annual.nc       1.0 MB  application/x-netcdf",
            f"               https://repo.example/files/ohc_annual.nc  sha256:{SHA256}",
            "             ohc_monthly.nc      1.5 MB  application/x-netcdf",
            f"               https://repo.example/files/ohc_monthly.nc  md5:{MD5}",
            "             README.txt          2.0 KB  text/plain",
            "               https://repo.example/files/README.txt",
            "             ohc_daily.zip      10.0 GB  application/zip",
            "               https://repo.example/files/ohc_daily.zip",
            "             flag.bin               1 B",
            "             extras.tar      about 3 MB",
            "             tiny.csv              12 B  text/csv",
        ])

    def test_terminal_fields_wrap_and_a_narrow_table_breaks_per_file(self):
        status, stdout, _ = self.terminal(["inspect", PAGE_URL], 50)
        self.assertEqual(status, 0)
        lines = stdout.splitlines()
        # Fields wrap at 50 - 13 = 37 characters, the description at 40.
        self.assertIn("keywords     ocean, heat content, climate", lines)
        self.assertIn("description  Gridded & annual ocean heat content", lines)
        self.assertIn("             estimates for the upper 2000 m of the", lines)
        files = lines[lines.index("files        7 files, 10.0 GB in the 6 with a size"):]
        self.assertEqual(files[1:4], ["             ohc_annual.nc", "               1.0 MB  application/x-netcdf",
                                      f"               https://repo.example/files/ohc_annual.nc  sha256:{SHA256}"])
        self.assertEqual(files[-2:], ["             tiny.csv", "               12 B  text/csv"])

    def test_spinner_on_a_terminal_is_cleared_before_the_output(self):
        self.proxy.route("repo.example", "/slow", html("graph_page.html", delay_s=0.5))
        status, text, _ = self.terminal(["inspect", "https://repo.example/slow"], 100, stderr_too=True)
        self.assertEqual(status, 0)
        spinner, output = text.split("\r\x1b[K", 1)
        self.assertIn("\r  \u280b reading https://repo.example/slow 0s", spinner)
        self.assertTrue(output.startswith("name         Ocean heat content 1955-2023\n"), repr(output[:80]))

    def test_terminal_colour_turns_urls_into_links(self):
        status, stdout, _ = self.terminal(["inspect", PAGE_URL], 200, env_extra={"TERM": "xterm"})
        self.assertEqual(status, 0)
        link = "\x1b]8;;https://repo.example/records/42\x1b\\https://repo.example/records/42\x1b]8;;\x1b\\"
        self.assertIn(f"url          {link}\n", stdout)


class HuggingFaceTest(InspectCase):
    def test_dataset_page_is_answered_from_its_croissant_description(self):
        self.proxy.route("huggingface.co", CROISSANT_PATH, Answer(body=read_data("croissant.json"),
                                                                  headers={"Content-Type": "application/json"}))
        out = self.run_vlk(["--json", "inspect", HF_URL])
        self.assertEqual(out.returncode, 0, out.stderr)
        document = json.loads(out.stdout)
        self.assertEqual(document["url"], HF_URL)
        self.assertEqual(document["dataset"], json.loads(read_data("croissant.json")))
        self.assertEqual(document["files"], [
            {"format": "git+https", "name": "repo",
             "url": "https://huggingface.co/datasets/ylecun/mnist/tree/refs%2Fconvert%2Fparquet"},
            {"format": "application/x-parquet", "includes": "mnist/*/*.parquet"},
        ])
        [request] = self.proxy.requests
        self.assertEqual((request.path, request.header("Accept")), (CROISSANT_PATH, "application/json"))

        out = self.run_vlk(["inspect", HF_URL])
        self.assertEqual(out.stdout.splitlines()[:4], [
            "name         mnist", "url          https://huggingface.co/datasets/ylecun/mnist",
            "license      mit", "creator      Yann LeCun"])
        self.assertTrue(out.stdout.endswith(
            "files        repo  git+https  https://huggingface.co/datasets/ylecun/mnist/tree/refs%2Fconvert%2Fparquet\n"
            "             application/x-parquet  mnist/*/*.parquet\n"), out.stdout)

    def test_owner_page_is_fetched_itself_and_errors_name_the_typed_url(self):
        self.proxy.route("huggingface.co", "/datasets/ylecun", html("no_markup.html"))
        out = self.run_vlk(["inspect", "https://huggingface.co/datasets/ylecun"])
        self.assertInspectError(out, "https://huggingface.co/datasets/ylecun carries no schema.org Dataset markup",
                                "inspect the repository's landing page rather than a file or search page")

        self.proxy.route("huggingface.co", CROISSANT_PATH, Answer(status=404))
        out = self.run_vlk(["inspect", HF_URL])
        self.assertInspectError(out, f"cannot fetch {HF_URL}",
                                "open it in a browser to check that it is a dataset page",
                                causes=["answered HTTP 404"])

        self.proxy.route("huggingface.co", CROISSANT_PATH, Answer(body=b"<html>not json</html>"))
        out = self.run_vlk(["inspect", HF_URL])
        self.assertEqual(out.returncode, 1)
        self.assertIn(f"Error: cannot fetch {HF_URL}\n  Cause: returned an unexpected shape: not JSON", out.stderr)


class CatalogueTest(InspectCase):
    def test_json_ld_download_in_the_block_leaves_the_block_readable(self):
        # Regression: each "application/ld+json" inside the block, as a
        # file's format, used to start a new candidate and drop the block.
        url = "https://catalogue.example/dataset/river-gauges"
        self.proxy.route("catalogue.example", "/dataset/river-gauges", html("jsonld_download.html"))
        out = self.run_vlk(["--json", "inspect", url])
        self.assertEqual(out.returncode, 0, out.stderr)
        document = json.loads(out.stdout)
        self.assertEqual(document["dataset"]["name"], "River gauge levels")
        self.assertEqual(document["files"], [
            {"format": "text/csv", "name": "gauges.csv", "size_bytes": 2048,
             "url": "https://catalogue.example/files/gauges.csv"},
            {"format": "application/ld+json", "name": "gauges.jsonld", "size_bytes": 4096,
             "url": "https://catalogue.example/files/gauges.jsonld"},
            {"format": "text/turtle", "name": "gauges.ttl", "url": "https://catalogue.example/files/gauges.ttl"},
        ])


class LookAlikeAddressTest(InspectCase):
    def test_an_address_that_only_mentions_the_hub_is_fetched_itself(self):
        url = "https://other.example.org/go?u=huggingface.co/datasets/a/b"
        self.proxy.route("other.example.org", "/go", html("jsonld_download.html"))
        out = self.run_vlk(["--json", "inspect", url])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(json.loads(out.stdout)["dataset"]["name"], "River gauge levels")
        [request] = self.proxy.requests
        self.assertEqual(request.url, url)
        self.assertNoUnmatched()


class SanitisingTest(InspectCase):
    def test_escape_sequences_from_the_page_never_reach_the_terminal(self):
        self.proxy.route("repo.example", "/evil", html("escape_title.html"))
        for colour in ({"TERM": "xterm"}, {"CLICOLOR_FORCE": "1"}):
            status, stdout, stderr = self.terminal(["inspect", "https://repo.example/evil"], 200, env_extra=colour)
            self.assertEqual(status, 0, stderr)
            without_links = stdout.replace("\x1b]8;;", "").replace("\x1b\\", "")
            for byte in ("\x1b", "\x07", "\x00", "\x85", "\x9b"):
                self.assertNotIn(byte, without_links, repr(stdout))
            # Wrapping on a terminal joins the words with single spaces.
            self.assertIn(f"name         {' '.join(EVIL_NAME.split())}\n", stdout)
            self.assertIn("keywords     a b, c\n", stdout)
            self.assertIn("description  bell and C1 and [5mblink\n", stdout)

        out = self.run_vlk(["--json", "inspect", "https://repo.example/evil"])
        document = json.loads(out.stdout)
        self.assertEqual(document["dataset"]["name"], EVIL_NAME)
        self.assertEqual(document["files"], [{"name": "file [31m.csv", "size_bytes": 1000,
                                              "url": "https://repo.example/f .csv"}])


class InspectErrorsTest(InspectCase):
    def test_no_markup_names_the_typed_url(self):
        self.proxy.route("repo.example", "/search", html("no_markup.html"))
        out = self.run_vlk(["inspect", "https://repo.example/search?q=ocean"])
        self.assertInspectError(out, "https://repo.example/search?q=ocean carries no schema.org Dataset markup",
                                "inspect the repository's landing page rather than a file or search page")

    def test_offline_sends_nothing(self):
        out = self.run_vlk(["inspect", "--offline", PAGE_URL])
        self.assertInspectError(out, "inspect reads the page itself, so it needs the network",
                                "run it again without --offline")
        self.assertEqual(self.proxy.requests, [])
        self.assertEqual(self.proxy.connects, [])

    def test_other_schemes_are_refused_with_nothing_read(self):
        for url in ("file:///etc/hostname", "ftp://repo.example/data.csv", "repo.example/records/42"):
            out = self.run_vlk(["inspect", url])
            self.assertInspectError(out, f"cannot fetch {url}", "open it in a browser to check that it is a dataset page",
                                    causes=["only http:// and https:// addresses can be read"])
        with open("/etc/hostname", encoding="utf-8", errors="replace") as f:
            hostname = f.read().strip()
        if hostname:
            out = self.run_vlk(["--json", "inspect", "file:///etc/hostname"])
            self.assertNotIn(hostname, out.stdout + out.stderr.replace("file:///etc/hostname", ""))
        self.assertEqual(self.proxy.requests, [])
        self.assertEqual(self.proxy.connects, [])

    def test_unreachable_host_names_the_typed_url_and_the_cause(self):
        self.proxy.fail_connect("down.example", status=502)
        out = self.run_vlk(["inspect", "https://down.example/record/1"])
        self.assertEqual(out.returncode, 1)
        lines = out.stderr.splitlines()
        self.assertIn("Error: cannot reach https://down.example/record/1", lines)
        self.assertTrue(any(line.startswith("  Cause: unreachable (") for line in lines), lines)
        self.assertEqual(lines[-1], "  Try:   check the address and the connection, then run it again")

    def test_unreadable_files_are_counted_in_one_warning(self):
        page = (b'<script type="application/ld+json">{"@type": "Dataset", "name": "D", '
                b'"distribution": [{"@type": "DataDownload"}, {"@id": "#gone"}]}</script>')
        self.proxy.route("repo.example", "/two", Answer(body=page))
        out = self.run_vlk(["inspect", "https://repo.example/two"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, "name         D\n")
        self.assertEqual(out.stderr.splitlines()[-1], "  \u26a0 the page lists 2 files velkaris could not read")

        self.proxy.route("repo.example", "/none", Answer(body=page.replace(b'"distribution"', b'"other"')))
        out = self.run_vlk(["--plain", "inspect", "https://repo.example/none"])
        self.assertEqual(out.stderr.splitlines(), ["> reading https://repo.example/none",
                                                   "  ! the page's metadata lists no files"])


if __name__ == "__main__":
    unittest.main()
