#!/usr/bin/env python3
"""Wall time of the start-up-bound commands against `vlk --version`.

`vlk sources --json` and `vlk completion bash` read no network and no cache:
their time is start-up plus building their output. Each is run --runs times
(after one discarded run, in rounds of all three) with stdout into a pipe, and the median is set
against the median of `vlk --version`, the floor of any run.

    python3 bench/startup_bench.py [--bin build/vlk] [--runs 50]

Prints min / median / max milliseconds and the ratio of each median to that
of --version. Not a test: figures depend on the machine.
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
COMMANDS = (["--version"], ["sources", "--json"], ["completion", "bash"])


def timed(binary: str, args: list[str], env: dict) -> float:
    started = time.perf_counter()
    out = subprocess.run([binary, *args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    elapsed_ms = (time.perf_counter() - started) * 1000
    if out.returncode != 0:
        raise SystemExit(f"{' '.join(args)} failed ({out.returncode}): {out.stderr.decode(errors='replace')}")
    return elapsed_ms


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("VELKARIS_BIN", os.path.join(HERE, "..", "build", "vlk")))
    parser.add_argument("--runs", type=int, default=50)
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="vlk-startup-bench-")
    try:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8"}
        names = ["vlk " + " ".join(command) for command in COMMANDS]
        samples = {name: [] for name in names}
        for command in COMMANDS:
            timed(args.bin, command, env)
        # Rounds of all three, so that a machine whose load drifts weighs on
        # every command alike.
        for _ in range(args.runs):
            for name, command in zip(names, COMMANDS):
                samples[name].append(timed(args.bin, command, env))
        medians = {}
        for name in names:
            medians[name] = statistics.median(samples[name])
            print(f"{name:<24} min {min(samples[name]):7.2f} ms   median {medians[name]:7.2f} ms"
                  f"   max {max(samples[name]):7.2f} ms   ({args.runs} runs)")
        floor = medians["vlk --version"]
        for name, median in medians.items():
            if name != "vlk --version":
                print(f"{name:<24} {median / floor:5.2f}x of vlk --version")
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
