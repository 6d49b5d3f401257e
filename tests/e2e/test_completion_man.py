"""End-to-end tests of `completion` and `man` with the real binary: scripts
that the real shells load (bash, zsh, fish and elvish check them; bash, fish
and elvish also complete with them), a golden text for PowerShell, the
stage line on a terminal, and the manual page in a pipe, through `mandoc`
and `groff` lint, and through `man` on a terminal.

The shells and mandoc are test tools the test set-up installs; without one a
test is skipped, except under CI, where it fails."""

from __future__ import annotations

import json
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import unittest

from harness import clean_env, run_vlk, vlk_bin
from pty_run import run_on_pty

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
POWERSHELL_GOLDEN = os.path.join(DATA_DIR, "completion_vlk.ps1")


def require(tool: str) -> str:
    path = shutil.which(tool)
    if path:
        return path
    if os.environ.get("CI"):
        raise AssertionError(f"{tool} is missing: scripts/test.sh installs it")
    raise unittest.SkipTest(f"{tool} is not installed")


def program(name: str) -> str:
    """The binary under `name` ("vlk" is the symlink beside it)."""
    return os.path.join(os.path.dirname(vlk_bin()), name)


def surface() -> dict:
    return json.loads(run_vlk(["--json", "help"]).stdout)


def command_of(document: dict, *path: str) -> dict:
    command = document["command"]
    for name in path:
        command = next(c for c in command["commands"] if c["name"] == name)
    return command


def values_of(document: dict, path: tuple, arg: str) -> list:
    return next(a for a in command_of(document, *path)["args"] if a["name"] == arg)["values"]


class Scratch(unittest.TestCase):
    def setUp(self) -> None:
        self.dir = tempfile.mkdtemp(prefix="vlk-completion-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def script(self, shell: str, name: str = "vlk") -> str:
        out = subprocess.run([program(name), "completion", shell], env=clean_env(self.dir, self.dir),
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, "")
        path = os.path.join(self.dir, f"{name}.{shell}")
        with open(path, "w") as f:
            f.write(out.stdout)
        return path


class ScriptsLoad(Scratch):
    def test_bash_zsh_and_fish_parse_them(self):
        for shell, argv in (("bash", ["bash", "-n"]), ("zsh", ["zsh", "-n"]), ("fish", ["fish", "--no-execute"])):
            require(argv[0])
            for name in ("vlk", "velkaris"):
                with self.subTest(shell=shell, name=name):
                    out = subprocess.run([*argv, self.script(shell, name)], capture_output=True, text=True)
                    self.assertEqual(out.returncode, 0, out.stderr)
                    self.assertEqual(out.stderr, "")

    def test_elvish_compiles_it(self):
        require("elvish")
        # Outside an interactive shell elvish has no edit: module; this
        # stand-in declares the names the script uses.
        stub = ("var edit: = (ns [&completion:=(ns [&arg-completer=[&]]) "
                "&complex-candidate~={|text &display=''| put $text} &complete-filename~={|p| put $p}])\n")
        path = os.path.join(self.dir, "checked.elv")
        with open(path, "w") as f:
            f.write(stub + open(self.script("elvish")).read())
        out = subprocess.run(["elvish", "-compileonly", path], capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)

    def test_powershell_script_matches_its_golden_text(self):
        with open(self.script("powershell")) as f:
            script = f.read()
        if os.environ.get("VELKARIS_UPDATE_GOLDEN"):
            with open(POWERSHELL_GOLDEN, "w") as f:
                f.write(script)
        with open(POWERSHELL_GOLDEN) as f:
            self.assertEqual(script, f.read(), "run with VELKARIS_UPDATE_GOLDEN=1 to accept the new script")


class BashCompletes(Scratch):
    """Drives the completion function the way bash's programmable completion
    does: the words split as readline splits them, the function that
    `complete -p` names, then COMPREPLY."""

    DRIVER = r'''
source "$1"; shift
spec=$(complete -p vlk) || exit 3
function=${spec#*-F }; function=${function%% *}
COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
"$function" vlk "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''

    def complete(self, *words: str) -> list:
        out = subprocess.run(["bash", "-c", self.DRIVER, "driver", self.path, "vlk", *words],
                             capture_output=True, text=True, cwd=self.dir)
        self.assertEqual(out.returncode, 0, out.stderr)
        return [line for line in out.stdout.split("\n") if line]

    def setUp(self) -> None:
        super().setUp()
        require("bash")
        self.path = self.script("bash")
        self.document = surface()

    def test_values_of_sort_and_of_cache_warm_source(self):
        self.assertEqual(self.complete("search", "--sort", ""), ["relevance", "newest"])
        self.assertEqual(self.complete("s", "x", "-n", "5", "--sort", "n"), ["newest"])
        catalogs = values_of(self.document, ("cache", "warm"), "only")
        self.assertGreater(len(catalogs), 5)
        self.assertEqual(self.complete("cache", "warm", "-s", ""), catalogs)
        self.assertEqual(self.complete("--plain", "cache", "warm", "--source", ""), catalogs)
        second = [c for c in catalogs if c.startswith(catalogs[1][0])]
        self.assertEqual(self.complete("cache", "warm", "-s", f"{catalogs[0]},{catalogs[1][0]}"),
                         [f"{catalogs[0]},{c}" for c in second])

    def test_commands_options_and_other_lists(self):
        names = [c["name"] for c in self.document["command"]["commands"]]
        self.assertEqual(self.complete(""), [n for c in names for n in ([c, "s"] if c == "search" else [c])])
        self.assertEqual(self.complete("cache", ""), ["info", "warm", "clear"])
        self.assertEqual(self.complete("search", "--so"), ["--source", "--sort"])
        self.assertEqual(self.complete("--color", ""), ["auto", "always", "never"])
        self.assertEqual(self.complete("--color", "=", "al"), ["always"])
        self.assertEqual(self.complete("--color=n"), ["--color=never"])
        self.assertEqual(self.complete("--connect-timeout", "5", "completion", "z"), ["zsh"])
        self.assertEqual(self.complete("help", "e"), ["environment", "exit-codes"])
        self.assertEqual(self.complete("search", "-c", "eco"), ["economics", "ecology"])
        self.assertEqual(self.complete("search", "--", "--so"), [])
        self.assertIn("--dry-run", self.complete("cache", "clear", "-"))


class FishAndElvishComplete(Scratch):
    def test_fish(self):
        require("fish")
        path = self.script("fish")

        def complete(line: str) -> list:
            out = subprocess.run(["fish", "--no-config", "-c", f"source {path}; complete -C {json.dumps(line)}"],
                                 capture_output=True, text=True, cwd=self.dir)
            self.assertEqual(out.returncode, 0, out.stderr)
            return [entry.split("\t")[0] for entry in out.stdout.splitlines()]

        self.assertEqual(complete("vlk search --sort "), ["newest", "relevance"])
        self.assertEqual(sorted(complete("vlk cache ")), ["clear", "info", "warm"])
        catalogs = values_of(surface(), ("cache", "warm"), "only")
        self.assertEqual(sorted(complete("vlk cache warm -s ")), sorted(catalogs))
        self.assertIn(f"{catalogs[0]},{catalogs[1]}", complete(f"vlk cache warm -s {catalogs[0]},"))
        self.assertIn("--refresh", complete("vlk s --re"))

    def test_elvish(self):
        require("elvish")
        stub = ("var edit: = (ns [&completion:=(ns [&arg-completer=[&]]) "
                "&complex-candidate~={|text &display=''| put $text} &complete-filename~={|p| put $p}])\n")
        path = os.path.join(self.dir, "run.elv")

        def complete(*words: str) -> list:
            call = " ".join("'" + w.replace("'", "''") + "'" for w in ("vlk", *words))
            with open(path, "w") as f:
                f.write(stub + open(self.script("elvish")).read() +
                        f"\n$edit:completion:arg-completer[vlk] {call} | each {{|c| echo $c }}\n")
            out = subprocess.run(["elvish", "-norc", path], capture_output=True, text=True, cwd=self.dir)
            self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
            return out.stdout.splitlines()

        self.assertEqual(complete("search", "--sort", ""), ["relevance", "newest"])
        catalogs = values_of(surface(), ("cache", "warm"), "only")
        self.assertEqual(complete("cache", "warm", "-s", ""), catalogs)
        self.assertEqual(complete("cache", "warm", "-s", "x,")[:1], [f"x,{catalogs[0]}"])
        self.assertEqual(complete("completion", ""), ["bash", "elvish", "fish", "powershell", "zsh"])
        self.assertIn("--dry-run", complete("cache", "clear", "-"))


class CompletionOnATerminal(Scratch):
    def test_stage_line_instead_of_the_script(self):
        hints = {
            "zsh": "> ~/.zfunc/_{}   (with ~/.zfunc on $fpath before compinit)",
            "fish": "> ~/.config/fish/completions/{}.fish",
            "bash": "> ~/.local/share/bash-completion/completions/{}",
            "elvish": ">> ~/.config/elvish/rc.elv",
            "powershell": ">> $PROFILE",
        }
        env = clean_env(self.dir, self.dir)
        for name in ("vlk", "velkaris"):
            for shell, hint in hints.items():
                with self.subTest(name=name, shell=shell):
                    shown = run_on_pty([program(name), "completion", shell], env, cwd=self.dir)
                    self.assertEqual(shown.returncode, 0)
                    self.assertEqual(shown.tty, "")
                    self.assertEqual(shown.stderr, f"\u25b8 the script is for a file, not the terminal; save it with: "
                                                   f"{name} completion {shell} {hint.format(name)}\n")
        shown = run_on_pty([program("vlk"), "--plain", "completion", "bash"], env, cwd=self.dir)
        self.assertTrue(shown.stderr.startswith("> the script is for a file"), shown.stderr)
        shown = run_on_pty([program("vlk"), "--quiet", "completion", "zsh"], env, cwd=self.dir)
        self.assertEqual((shown.returncode, shown.tty, shown.stderr), (0, "", ""))
        shown = run_on_pty([program("vlk"), "--json", "completion", "zsh"], env, cwd=self.dir)
        self.assertEqual(json.loads(shown.stderr)["event"], "stage")

    def test_stdout_in_a_file_gets_the_script_with_stderr_on_a_terminal(self):
        target = os.path.join(self.dir, "_vlk")
        env = clean_env(self.dir, self.dir)
        shown = run_on_pty(["sh", "-c", f'"$0" completion zsh > {target}', program("vlk")], env, cwd=self.dir,
                           stderr_on_pty=True)
        self.assertEqual((shown.returncode, shown.tty), (0, ""))
        with open(target) as f:
            self.assertTrue(f.read().startswith("#compdef vlk\n"))


class ManPage(Scratch):
    def page(self, *args: str) -> str:
        out = run_vlk([*args, "man"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stderr, "")
        return out.stdout

    def test_in_a_pipe_it_is_the_roff_source(self):
        out = subprocess.run(["sh", "-c", '"$0" man | head -n 3', vlk_bin()], capture_output=True, text=True,
                             env=clean_env(self.dir, self.dir))
        self.assertEqual(out.stdout.split("\n")[:2], ['.TH "velkaris" "1" "" "velkaris 0.9.0" ""', ".SH NAME"])
        page = self.page()
        self.assertEqual(self.page("--json"), page)
        self.assertEqual(subprocess.run([program("vlk"), "man"], capture_output=True, text=True,
                                        env=clean_env(self.dir, self.dir)).stdout, page)
        for command in surface()["command"]["commands"]:
            if command["name"] != "man":
                self.assertIn(f'.SS "velkaris {command["name"]}"', page)
        self.assertNotIn('.SS "velkaris man"', page)

    def test_lint_clean(self):
        path = os.path.join(self.dir, "velkaris.1")
        with open(path, "w") as f:
            f.write(self.page())
        require("groff")
        out = subprocess.run(["groff", "-man", "-ww", "-z", path], capture_output=True, text=True)
        self.assertEqual((out.returncode, out.stdout, out.stderr), (0, "", ""))
        require("mandoc")
        out = subprocess.run(["mandoc", "-T", "lint", "-W", "all", path], capture_output=True, text=True)
        # The header's title is the program's own lower-case name and its
        # date is left empty on purpose; nothing else may be reported.
        complaints = [line for line in out.stdout.splitlines() + out.stderr.splitlines()
                      if "lower case character in document title" not in line and "missing date" not in line]
        self.assertEqual(complaints, [])

    def fake_man(self, body: str, folder: str = "bin") -> str:
        bin_dir = os.path.join(self.dir, folder)
        os.makedirs(bin_dir, exist_ok=True)
        path = os.path.join(bin_dir, "man")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
        return bin_dir

    def temp_dir(self) -> str:
        path = os.path.join(self.dir, "tmp")
        os.makedirs(path, exist_ok=True)
        return path

    def test_shown_through_man_on_a_terminal(self):
        require("man")
        tmp = self.temp_dir()
        env = clean_env(self.dir, self.dir, {"TMPDIR": tmp, "MANPAGER": "cat", "PAGER": "cat", "MANWIDTH": "80"})
        shown = run_on_pty([vlk_bin(), "man"], env, cwd=self.dir, columns=80)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        text = re.sub(".\x08", "", shown.tty)  # man's overstrike for bold and underline
        self.assertNotIn(".SH", text)
        self.assertRegex(text, r"\nEXIT STATUS\n")
        self.assertIn("interrupted by Ctrl-C", text)
        self.assertIn("velkaris cache warm [OPTIONS]", text)
        self.assertEqual(os.listdir(tmp), [])

    def test_the_file_handed_to_man(self):
        tmp = self.temp_dir()
        record = os.path.join(self.dir, "record")
        bin_dir = self.fake_man(f'stat -c %a "$1" > {record}\nbasename "$1" >> {record}\nhead -n 1 "$1" >> {record}\n')
        env = clean_env(self.dir, self.dir, {"TMPDIR": tmp, "PATH": f"{bin_dir}:{os.environ['PATH']}"})
        shown = run_on_pty([vlk_bin(), "man"], env, cwd=self.dir)
        self.assertEqual((shown.returncode, shown.tty), (0, ""))
        with open(record) as f:
            mode, name, first = f.read().splitlines()
        self.assertEqual(mode, "600")
        self.assertRegex(name, r"^velkaris-[A-Za-z0-9]{6}\.1$")
        self.assertTrue(first.startswith(".TH "))
        self.assertEqual(os.listdir(tmp), [])

    def test_ctrl_c_while_man_shows_the_page_ends_the_command_as_interrupted(self):
        # Regression: a `man` ended by the user's Ctrl-C used to be taken for
        # a failed one, and the roff source was printed after it with status 0.
        tmp = self.temp_dir()
        for name, number in (("SIGINT", signal.SIGINT), ("SIGQUIT", signal.SIGQUIT)):
            with self.subTest(signal=name):
                # As the terminal does: the signal goes to the whole foreground group.
                bin_dir = self.fake_man(f"kill -{name[3:]} 0\n", name.lower())
                env = clean_env(self.dir, self.dir, {"TMPDIR": tmp, "PATH": f"{bin_dir}:{os.environ['PATH']}"})
                shown = run_on_pty([vlk_bin(), "man"], env, cwd=self.dir)
                self.assertIn(shown.returncode, (-number, 128 + number), shown.stderr)
                self.assertEqual((shown.tty, shown.stderr), ("", ""))
                self.assertEqual(os.listdir(tmp), [])

    def test_roff_on_the_terminal_when_man_cannot_show_it(self):
        tmp = self.temp_dir()
        failing = self.fake_man("exit 16\n", "failing")
        no_man = os.path.join(self.dir, "empty-path")
        os.makedirs(no_man)
        cases = {
            "man fails": {"TMPDIR": tmp, "PATH": failing},
            "no man on PATH": {"TMPDIR": tmp, "PATH": no_man},
            "temp directory unusable": {"TMPDIR": os.path.join(self.dir, "missing", "dir"),
                                        "PATH": self.fake_man("exit 0\n", "succeeding")},
        }
        for case, extra in cases.items():
            with self.subTest(case=case):
                shown = run_on_pty([vlk_bin(), "man"], clean_env(self.dir, self.dir, extra), cwd=self.dir)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertTrue(shown.tty.startswith('.TH "velkaris"'), shown.tty[:80])
                self.assertEqual(shown.stderr, "")
                self.assertEqual(os.listdir(tmp), [])


if __name__ == "__main__":
    unittest.main()
