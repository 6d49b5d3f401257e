"""End-to-end tests of `cache info`, `cache clear` and `cache warm` with the
real binary: their exact texts, JSON documents, human sizes and exit
statuses."""

from __future__ import annotations

import json
import os
import unittest

from harness import Answer, ProxyTestCase, listed_sources

ECB = ("data-api.ecb.europa.eu", "/service/dataflow")
IMF = ("api.imf.org", "/external/sdmx/2.1/dataflow")
EARTH_SEARCH = ("earth-search.aws.element84.com", "/v1/collections")

ECB_BODY = (b'<S><Dataflow id="EXR" agencyID="ECB"><Name>Exchange rates</Name></Dataflow>'
            b'<Dataflow id="BSI" agencyID="ECB"><Name>Balance sheets</Name></Dataflow></S>')


class CacheCommandCase(ProxyTestCase):
    def cache_path(self, *parts: str) -> str:
        return os.path.join(self.home.cache_dir, *parts)

    def put(self, rel: str, size: int) -> None:
        path = self.cache_path(rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"x" * size)


class CacheInfoTest(CacheCommandCase):
    def test_empty_cache_as_text_and_json(self):
        out = self.run_vlk(["cache", "info"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, f"{self.home.cache_dir}\n0 files, 0 B of 30.0 MB budget (2000 files max)\n")
        self.assertEqual(out.stderr, "")

        out = self.run_vlk(["--json", "cache", "info"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, json.dumps({"budget_bytes": 30000000, "budget_files": 2000, "bytes": 0, "files": 0,
                                                 "path": self.home.cache_dir, "schema": "velkaris-cache-info/1"},
                                                separators=(",", ":")) + "\n")

    def test_sizes_budget_variable_and_quiet(self):
        self.put("catalogs/a.json", 999_999)
        self.put("queries/b.json", 260_001)
        self.put("stray.bin", 5000)  # beside the namespaces: not counted
        env = {"VELKARIS_CACHE_MAX_MB": "100"}
        out = self.run_vlk(["-q", "cache", "info"], env_extra=env)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.splitlines()[1],
                         "2 files, 1.3 MB of 100.0 MB budget, set by VELKARIS_CACHE_MAX_MB (2000 files max)")
        document = json.loads(self.run_vlk(["--json", "cache", "info"], env_extra=env).stdout)
        self.assertEqual((document["budget_bytes"], document["bytes"], document["files"]), (100000000, 1260000, 2))


# DEL, every C1 control and NEL among them: a path may hold any of them.
CONTROLS_ABOVE_ASCII = [chr(code) for code in range(0x7F, 0xA0)]
COLOR_FLAGS = (["--plain"], ["--color", "never"], ["--color", "always"])


class ControlCharacterPathTest(CacheCommandCase):
    def test_json_of_a_path_with_del_or_c1_parses_back_exactly(self):
        for control in CONTROLS_ABOVE_ASCII:
            path = os.path.join(self.home.home, f"x{control}y", "cache")
            escape = f"\\u{ord(control):04x}"
            for flags in COLOR_FLAGS:
                with self.subTest(control=hex(ord(control)), flags=flags):
                    out = self.run_vlk([*flags, "--json", "cache", "info", "--cache-dir", path])
                    self.assertEqual(out.returncode, 0, out.stderr)
                    self.assertIn(escape, out.stdout)
                    self.assertNotIn(control, out.stdout)
                    self.assertEqual(json.loads(out.stdout)["path"], path)

    def test_warm_error_event_keeps_the_text_after_a_c1_control(self):
        blocker = os.path.join(self.home.home, "x\u009dy \u0085 z")
        with open(blocker, "w") as f:
            f.write("a file, not a directory")
        for flags in COLOR_FLAGS:
            with self.subTest(flags=flags):
                out = self.run_vlk([*flags, "--json", "cache", "warm", "-s", "ecb", "--cache-dir", blocker])
                self.assertEqual(out.returncode, 1)
                events = [json.loads(line) for line in out.stderr.splitlines()]
                self.assertEqual(events[-1]["message"], f"cannot write the cache at {blocker}")


class CacheClearTest(CacheCommandCase):
    def fill(self) -> None:
        self.put("queries/q.json", 600)
        self.put("catalogs/c.json", 400)
        self.put("warming/w.json", 50)

    def test_dry_run_then_clear_as_text(self):
        self.fill()
        out = self.run_vlk(["cache", "clear", "--dry-run"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, "")
        self.assertEqual(out.stderr, f"  \u2713 would clear {self.home.cache_dir} (3 files, 1.1 KB)\n")
        self.assertTrue(os.path.exists(self.cache_path("queries/q.json")))

        out = self.run_vlk(["--plain", "cache", "clear"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, f"  + cleared {self.home.cache_dir} (3 files, 1.1 KB)\n")
        self.assertFalse(os.path.exists(self.home.cache_dir))

        out = self.run_vlk(["cache", "clear"])
        self.assertEqual(out.stderr, f"  \u2713 cleared {self.home.cache_dir} (0 files, 0 B)\n")
        self.assertEqual(self.run_vlk(["-q", "cache", "clear"]).stderr, "")

    def test_json_document_alone(self):
        self.fill()
        self.put("stray.txt", 10)
        for dry_run in (True, False):
            out = self.run_vlk(["--json", "cache", "clear", *(["--dry-run"] if dry_run else [])])
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertEqual(out.stderr, "")
            self.assertEqual(json.loads(out.stdout), {"bytes": 1050, "dry_run": dry_run, "files": 3,
                                                      "path": self.home.cache_dir, "schema": "velkaris-cache-clear/1"})
        self.assertEqual(sorted(os.listdir(self.home.cache_dir)), ["stray.txt"])


class CacheWarmTest(CacheCommandCase):
    def test_text_lines_and_ok_line(self):
        self.proxy.route(*ECB, Answer(body=ECB_BODY))
        self.proxy.route(*EARTH_SEARCH, Answer.json({"collections": [{"id": "s2"}]}))
        out = self.run_vlk(["cache", "warm", "-s", "earth-search,ecb,ecb"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout, "ecb                    2 entries\nearth-search           1 entries\n")
        self.assertEqual(out.stderr, "\u25b8 downloading 2 catalogs\n  \u2713 2 catalogs downloaded\n")
        self.assertEqual(sorted(os.listdir(self.cache_path("catalogs"))), ["earth-search.json", "ecb.json"])

    def test_color_always_styles_the_status_glyphs_and_never_leaves_them_bare(self):
        self.proxy.route(*ECB, Answer(body=ECB_BODY))
        self.proxy.route(*IMF, Answer(status=503))
        stage, ok, warning = "\x1b[1m\x1b[34m\u25b8\x1b[0m", "\x1b[1m\x1b[32m\u2713\x1b[0m", "\x1b[33m\u26a0\x1b[0m"
        cases = [
            ("always, in a pipe", ["--color", "always"], {}, True),
            ("always, NO_COLOR", ["--color", "always"], {"NO_COLOR": "1"}, True),
            ("never, CLICOLOR_FORCE", ["--color", "never"], {"CLICOLOR_FORCE": "1"}, False),
        ]
        for n, (name, flags, env, styled) in enumerate(cases):
            with self.subTest(name):
                good = self.run_vlk([*flags, "cache", "warm", "-s", "ecb", "--cache-dir", self.cache_path(f"g{n}")],
                                    env_extra=env)
                bad = self.run_vlk([*flags, "cache", "warm", "-s", "imf", "--cache-dir", self.cache_path(f"b{n}")],
                                   env_extra=env)
                if styled:
                    self.assertEqual(good.stderr, f"{stage} downloading 1 catalog\n  {ok} 1 catalog downloaded\n")
                    self.assertIn(f"  {warning} imf: answered HTTP 503\n", bad.stderr)
                else:
                    self.assertEqual(good.stderr, "\u25b8 downloading 1 catalog\n  \u2713 1 catalog downloaded\n")
                    self.assertIn("  \u26a0 imf: answered HTTP 503\n", bad.stderr)
                    self.assertNotIn("\x1b", bad.stderr)

    def test_partial_failure_as_text_and_json(self):
        self.proxy.route(*ECB, Answer(body=ECB_BODY))
        self.proxy.route(*IMF, Answer(status=503))
        self.proxy.route(*EARTH_SEARCH, Answer.json({"links": []}))
        out = self.run_vlk(["--plain", "cache", "warm", "-s", "ecb,imf,earth-search"])
        self.assertEqual(out.returncode, 1)
        self.assertEqual(out.stdout, "ecb                    2 entries\n")
        self.assertEqual(out.stderr.splitlines(), [
            "> downloading 3 catalogs",
            "  ! imf: answered HTTP 503",
            "  ! earth-search: returned an unexpected shape: no collections array",
            "Error: 2 of 3 catalogs failed to download: imf, earth-search",
            "  Try:   run `velkaris cache warm` again later; searches still use what did download",
        ])
        with open(self.cache_path("failures", "imf.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["value"], "answered HTTP 503")

        out = self.run_vlk(["--json", "cache", "warm", "-s", "imf,ecb"])
        self.assertEqual(out.returncode, 1)
        self.assertEqual(json.loads(out.stdout), {
            "catalogs": [{"id": "imf", "error": "answered HTTP 503"}, {"id": "ecb", "entries": 2}],
            "dry_run": False, "schema": "velkaris-cache-warm/1"})
        events = [json.loads(line) for line in out.stderr.splitlines()]
        self.assertEqual(events[-1]["event"], "error")
        self.assertEqual(events[-1]["message"], "1 of 2 catalogs failed to download: imf")

    def test_dry_run_asks_and_writes_nothing(self):
        out = self.run_vlk(["cache", "warm", "--dry-run"])
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.splitlines()
        catalogs = [row["id"] for row in listed_sources() if row["search"] == "local"]
        self.assertEqual([line.split()[0] for line in lines], catalogs)
        self.assertEqual(lines[0], "openml                 would download")
        self.assertTrue(all(line.endswith(" would download") for line in lines))
        self.assertEqual(out.stderr, "")
        self.assertEqual(os.listdir(self.home.cache_dir), [])

        out = self.run_vlk(["--json", "cache", "warm", "--dry-run", "-s", "ecb,imf"])
        self.assertEqual(json.loads(out.stdout), {
            "catalogs": [{"id": "imf", "entries": None}, {"id": "ecb", "entries": None}],
            "dry_run": True, "schema": "velkaris-cache-warm/1"})
        self.assertEqual(self.proxy.requests, [])

    def test_quiet_prints_nothing_and_still_books(self):
        self.proxy.route(*IMF, Answer(status=503))
        os.makedirs(self.cache_path("warming"))
        out = self.run_vlk(["--quiet", "cache", "warm", "--source", "imf"])
        self.assertEqual(out.returncode, 1)
        self.assertEqual(out.stdout, "")
        self.assertTrue(out.stderr.startswith("Error: 1 of 1 catalog failed to download: imf"), out.stderr)
        self.assertTrue(os.path.exists(self.cache_path("failures", "imf.json")))

    def test_unwritable_cache_fails_before_downloading(self):
        blocker = os.path.join(self.home.home, "blocker")
        with open(blocker, "w") as f:
            f.write("a file, not a directory")
        out = self.run_vlk(["cache", "warm", "-s", "ecb"], env_extra={"VELKARIS_CACHE_DIR": blocker})
        self.assertEqual(out.returncode, 1)
        self.assertEqual(out.stdout, "")
        self.assertIn(f"Error: cannot write the cache at {blocker}\n", out.stderr)
        self.assertIn("  Try:   check its permissions, or pick another with --cache-dir", out.stderr)
        self.assertEqual(self.proxy.requests, [])


if __name__ == "__main__":
    unittest.main()
