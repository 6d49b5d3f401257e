"""End-to-end tests of `sources` and `doctor` with the real binary: the
three forms of the listing, the key column and the doctor's key rows under
each place a key can come from (the environment, credentials.toml, Kaggle's
own files), key files that other users can read, JSON, --quiet, exit
statuses, and the terminal layouts. Both commands must stay off the network:
they run behind the fixture proxy, which must see nothing."""

from __future__ import annotations

import json
import os
import re
import subprocess
import unittest

from harness import ProxyTestCase, listed_sources, source_count, vlk_bin
from pty_run import run_on_pty

ANSI = re.compile(r"\x1b\[[0-9;]*m")


def table_line(*cells: str) -> str:
    """One line of the `sources` table: the first four columns as wide as
    their widest cell in the listing, header included, then the key cell."""
    columns = ("id", "category", "protocol", "search")
    widths = [max(len(column), *(len(row[column]) for row in listed_sources())) for column in columns]
    return " ".join(cell.ljust(width) for cell, width in zip(cells, widths)) + " " + cells[len(columns)]


HEADER = table_line("id", "category", "protocol", "search", "key")
ROBOFLOW_MISSING = table_line("roboflow", "machine-learning", "Universe API", "live", "missing $ROBOFLOW_API_KEY")
KEY_COLUMN = HEADER.index(" key") + 1


class OfflineCommandCase(ProxyTestCase):
    """Keys in the environment are cleared unless a test sets them."""

    def setUp(self) -> None:
        super().setUp()
        self.config_dir = self.home.path(".config", "velkaris")

    def tearDown(self) -> None:
        self.assertEqual(self.proxy.requests, [])
        self.assertEqual(self.proxy.connects, [])
        super().tearDown()

    def write(self, path: str, text: str, mode: int = 0o600) -> str:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def credentials_file(self, text: str, mode: int = 0o600) -> str:
        return self.write(os.path.join(self.config_dir, "credentials.toml"), text, mode)

    def run_ok(self, args, env_extra=None):
        out = self.run_vlk(args, env_extra=env_extra)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, "")
        return out


class SourcesTest(OfflineCommandCase):
    def test_table_without_any_key(self):
        lines = self.run_ok(["sources"]).stdout.split("\n")
        count = source_count()
        self.assertEqual(lines[0], HEADER)
        self.assertIn(ROBOFLOW_MISSING, lines)
        cells = {line.split()[0]: line[KEY_COLUMN:] for line in lines[1:count + 1]}
        self.assertEqual(len(cells), count)
        self.assertEqual(cells["datacommons"], "missing $DATACOMMONS_API_KEY")
        self.assertEqual(cells["fred"], "missing $FRED_API_KEY")
        for sid, env in (("huggingface", "HF_TOKEN"), ("kaggle", "KAGGLE_API_TOKEN"), ("github", "GITHUB_TOKEN"),
                         ("datagov", "DATAGOV_API_KEY"), ("geo", "NCBI_API_KEY")):
            self.assertEqual(cells[sid], f"optional ${env}")
        self.assertEqual(cells["google"], "opt-in")
        self.assertEqual(cells["mendeley"], "opt-in")
        keyless = [row for row in listed_sources() if row["key"] == "none" and not row["opt_in"]]
        self.assertEqual(sum(1 for cell in cells.values() if cell == ""), len(keyless))
        self.assertEqual(lines[count + 1], "")
        notes = lines[count + 2:-1]
        self.assertEqual(notes[0], f"{count} sources. `local` ones download their catalog once a week and search it on "
                                   "disk.")
        self.assertIn("mendeley is asked only when named with -s: its terms bar automated access without written "
                      "permission.", notes)
        opt_in = [f"{row['id']} is asked only when named with -s: {row['opt_in']}." for row in listed_sources()
                  if row["opt_in"]]
        self.assertEqual(notes[1:len(opt_in) + 1], opt_in)
        self.assertEqual([note.split(":")[0] for note in notes[len(opt_in) + 1:]],
                         [row["id"] for row in listed_sources() if row["notice"]])
        self.assertEqual(lines[-1], "")
        self.assertNotIn("\x1b", "\n".join(lines))

    def test_key_column_for_each_place_a_key_comes_from(self):
        self.credentials_file('roboflow = "from-file"\n')
        self.write(self.home.path(".kaggle", "kaggle.json"), '{"username": "u", "key": "from-kaggle"}')
        out = self.run_ok(["sources"], env_extra={"GITHUB_TOKEN": "from-env"})
        rows = {line.split()[0]: line for line in out.stdout.split("\n")[1:source_count() + 1]}
        self.assertTrue(rows["github"].endswith(" set $GITHUB_TOKEN"), rows["github"])
        self.assertTrue(rows["roboflow"].endswith(" set $ROBOFLOW_API_KEY"), rows["roboflow"])
        self.assertTrue(rows["kaggle"].endswith(" set $KAGGLE_API_TOKEN"), rows["kaggle"])
        for secret in ("from-file", "from-kaggle", "from-env"):
            self.assertNotIn(secret, out.stdout)

        plain = self.run_ok(["sources", "--plain"], env_extra={"GITHUB_TOKEN": "from-env"}).stdout
        fields = {line.split("\t")[0]: line.split("\t") for line in plain.splitlines()}
        self.assertEqual([fields[sid][4] for sid in ("github", "roboflow", "kaggle", "fred", "huggingface", "zenodo")],
                         ["set", "set", "set", "missing", "optional", "none"])

        document = json.loads(self.run_ok(["--json", "sources"], env_extra={"GITHUB_TOKEN": "from-env"}).stdout)
        keys = {source["id"]: source["key"] for source in document["sources"]}
        self.assertEqual([keys[sid] for sid in ("github", "roboflow", "kaggle", "fred", "huggingface", "zenodo")],
                         ["set", "set", "set", "missing", "optional", "none"])

    def test_plain_lines(self):
        opt_in = {row["id"] for row in listed_sources() if row["opt_in"]}
        out = self.run_ok(["--plain", "sources"])
        lines = out.stdout.split("\n")
        self.assertEqual(lines[-1], "")
        self.assertEqual(len(lines[:-1]), source_count())
        for line in lines[:-1]:
            fields = line.split("\t")
            self.assertEqual(len(fields), 7, line)
            self.assertEqual(fields[6] != "", fields[0] in opt_in, line)
        self.assertEqual(lines[0].split("\t")[3], "live")
        self.assertIn("roboflow\tmachine-learning\tUniverse API\tlive\tmissing\t", out.stdout)

    def test_json_document_and_json_winning_over_plain(self):
        out = self.run_ok(["sources", "--json"])
        self.assertTrue(out.stdout.startswith('{"schema":"velkaris-sources/1","sources":[{"category":'), out.stdout[:80])
        document = json.loads(out.stdout)
        for source in document["sources"]:
            self.assertEqual(sorted(source), ["category", "docs", "id", "key", "key_env", "name", "notice", "opt_in",
                                              "protocol", "search"])
        keyed = {source["id"] for source in document["sources"] if source["key_env"] is not None}
        self.assertEqual(keyed, {source["id"] for source in document["sources"] if source["key"] != "none"})
        self.assertLessEqual({"huggingface", "kaggle", "datagov", "github", "fred", "roboflow", "datacommons", "geo"},
                             keyed)
        roboflow = next(s for s in document["sources"] if s["id"] == "roboflow")
        self.assertEqual((roboflow["key"], roboflow["key_env"], roboflow["search"], roboflow["category"]),
                         ("missing", "ROBOFLOW_API_KEY", "live", "machine-learning"))
        self.assertEqual(self.run_ok(["--json", "--plain", "sources"]).stdout, out.stdout)

    def test_a_reader_that_stops_early(self):
        piped = subprocess.run(["sh", "-c", '"$0" sources | head -n 1', vlk_bin()], capture_output=True, text=True,
                               env=self.vlk_env({"PATH": os.environ["PATH"]}), cwd=self.home.home)
        self.assertEqual((piped.returncode, piped.stdout, piped.stderr), (0, HEADER + "\n", ""))

    def test_colour_when_forced_and_terminal_wrapping(self):
        out = self.run_ok(["--color", "always", "sources"])
        self.assertTrue(out.stdout.startswith("\x1b[1m\x1b[34mid "), out.stdout[:40])
        self.assertIn("\x1b[33mmissing $ROBOFLOW_API_KEY\x1b[0m", out.stdout)

        for columns, width in ((60, 58), (21, 20)):
            with self.subTest(columns=columns):
                shown = run_on_pty([vlk_bin(), "sources"], self.vlk_env({"PATH": os.environ["PATH"]}),
                                   cwd=self.home.home, columns=columns)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                lines = shown.tty.split("\n")
                notes = lines[lines.index("", 1) + 1:-1]
                self.assertGreater(len(notes), 5)
                self.assertTrue(any(line.startswith("  ") for line in notes))
                for line in notes:
                    text = line[2:] if line.startswith("  ") else line
                    self.assertTrue(len(text) <= width or " " not in text, line)


class DoctorTest(OfflineCommandCase):
    def checks(self, stdout: str) -> dict:
        rows = {}
        for line in stdout.split("\n")[2:]:
            if line.startswith("  ") and len(line) > 29 and line[3] == " ":
                rows.setdefault(line[4:28].rstrip(), []).append((line[2], line[29:]))
        return rows

    def test_fresh_machine_is_ready(self):
        out = self.run_ok(["doctor"], env_extra={"VELKARIS_CACHE_DIR": None})
        lines = out.stdout.split("\n")
        self.assertEqual(lines[0:2], ["velkaris 0.9.0", ""])
        self.assertEqual(lines[2], "  \u2713 version                  0.9.0")
        rows = self.checks(out.stdout)
        self.assertEqual(rows["config"], [("\u2713", f"{self.config_dir} (not yet created)")])
        self.assertEqual(rows["cache"], [("\u2713", f"{self.home.path('.cache', 'velkaris')} (not yet created)")])
        self.assertEqual(rows["color"], [("\u2713", "disabled (piped, or suppressed by the environment)")])
        self.assertEqual(rows["key HF_TOKEN"], [("\u2713", "not set, get one at https://huggingface.co/settings/tokens")])
        self.assertEqual(rows["cache use"], [("\u2713", "0 files, 0 B of 30.0 MB")])
        self.assertEqual(lines[-3:], ["", "Ready.", ""])
        self.assertFalse(os.path.exists(self.config_dir))

    def test_keys_from_every_place_and_a_loose_file(self):
        toml = self.credentials_file('github = "from-file"\n', mode=0o644)
        kaggle = self.write(self.home.path(".kaggle", "access_token"), "from-kaggle\n")
        out = self.run_vlk(["--plain", "doctor"], env_extra={"HF_TOKEN": "from-env"})
        self.assertEqual(out.returncode, 0, out.stderr)
        rows = self.checks(out.stdout)
        self.assertEqual(rows["key HF_TOKEN"], [("+", "set ($HF_TOKEN)")])
        self.assertEqual(rows["key GITHUB_TOKEN"], [("+", f"set ({toml})")])
        self.assertEqual(rows["key KAGGLE_API_TOKEN"], [("+", f"set ({kaggle})")])
        self.assertEqual(rows["key file"], [("!", f"{toml} is readable by other users; run chmod 600 on it")])
        self.assertEqual(rows["unicode"], [("+", "ascii (--plain)")])
        self.assertEqual(rows["config"], [("+", f"{self.config_dir} (exists)")])
        self.assertTrue(out.stdout.endswith("\nReady, with notes above.\n"), out.stdout[-60:])
        for secret in ("from-file", "from-kaggle", "from-env"):
            self.assertNotIn(secret, out.stdout)

        os.chmod(self.home.path(".kaggle", "access_token"), 0o640)
        document = json.loads(self.run_ok(["--json", "doctor"]).stdout)
        notes = [check for check in document["checks"] if not check["ok"]]
        self.assertEqual([note["detail"].split(" ")[0] for note in notes], [toml, kaggle])
        self.assertFalse(document["ready"])

    def test_a_file_toml_plus_plus_cannot_scan_counts_as_absent(self):
        # A date-like value padded past the 127 characters toml++ can step back
        # over. Readable by others, yet no note: a file that gave no key is none.
        self.credentials_file('github = "ok"\na=1979-05-2' + "_" * 115 + "7 12", mode=0o644)
        rows = self.checks(self.run_ok(["--plain", "doctor"]).stdout)
        self.assertEqual(rows["key GITHUB_TOKEN"], [("+", "not set, get one at https://github.com/settings/tokens")])
        self.assertNotIn("key file", rows)
        github = [line for line in self.run_ok(["sources", "--plain"]).stdout.split("\n") if line.startswith("github\t")]
        self.assertEqual([line.split("\t")[4] for line in github], ["optional"])

    def test_json_document(self):
        document = json.loads(self.run_ok(["doctor", "--json"]).stdout)
        self.assertEqual(sorted(document), ["checks", "name", "ready", "schema", "version"])
        self.assertEqual((document["name"], document["version"], document["schema"], document["ready"]),
                         ("velkaris", "0.9.0", "velkaris-doctor/1", True))
        self.assertEqual([check["label"] for check in document["checks"]][:6],
                         ["version", "config", "cache", "state", "color", "unicode"])
        self.assertEqual(sorted(document["checks"][0]), ["detail", "label", "ok"])
        self.assertEqual(document["checks"][-1]["label"], "cache use")

    def test_quiet_still_prints_and_a_full_cache_is_a_note(self):
        os.makedirs(os.path.join(self.home.cache_dir, "queries"))
        with open(os.path.join(self.home.cache_dir, "queries", "q.json"), "wb") as f:
            f.write(b"x" * 1_000_001)
        out = self.run_ok(["-q", "doctor"], env_extra={"VELKARIS_CACHE_MAX_MB": "1"})
        rows = self.checks(out.stdout)
        self.assertEqual(rows["cache use"], [("\u26a0", "1 files, 1.0 MB of 1.0 MB")])
        self.assertTrue(out.stdout.endswith("Ready, with notes above.\n"))

    def test_terminal_layout(self):
        self.credentials_file('github = "x"\n', mode=0o666)
        shown = run_on_pty([vlk_bin(), "doctor"], self.vlk_env({"PATH": os.environ["PATH"]}), cwd=self.home.home,
                           columns=60)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        lines = shown.tty.split("\n")
        # The path is one word longer than the 31 columns left: it stands alone.
        start = next(i for i, line in enumerate(lines) if line.startswith("  \u26a0 key file"))
        self.assertEqual(lines[start][29:], os.path.join(self.config_dir, "credentials.toml"))
        rest = []
        for line in lines[start + 1:]:
            if not line.startswith(" " * 29):
                break
            rest.append(line)
        self.assertEqual(len(rest), 2)
        self.assertEqual(" ".join(line[29:] for line in rest), "is readable by other users; run chmod 600 on it")
        self.assertTrue(all(len(line) - 29 <= 31 for line in rest), rest)
        self.assertIn("color                    disabled", shown.tty)

        shown = run_on_pty([vlk_bin(), "doctor"], self.vlk_env({"PATH": os.environ["PATH"], "TERM": "xterm"}),
                           cwd=self.home.home, columns=200)
        self.assertIn("\x1b[90menabled\x1b[0m", shown.tty)


if __name__ == "__main__":
    unittest.main()
