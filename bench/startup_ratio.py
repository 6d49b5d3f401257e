#!/usr/bin/env python3
"""Start-up of the commands that never reach the network, as a ratio to
`/bin/true` (the cost of exec itself).

`/bin/true` and each command are run in interleaved rounds (after one
discarded warm-up round), so that a machine whose load drifts weighs on every
one alike. Each process is started with posix_spawn and waited for, stdout and
stderr going to /dev/null, so the figure is the process's own life and not
this script's reading of a pipe. With --before, a second binary (say, a build
of an older commit) runs in the same rounds and its ratios are printed too.

    python3 bench/startup_ratio.py [--bin build/vlk] [--before OTHER/vlk] [--rounds 50]

Prints each command's median in milliseconds, its ratio to the median of
/bin/true and its ratio to the same binary's `vlk --version` (what building
the command's output costs beyond start-up). Not a test: figures depend on
the machine.
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TRUE = "/bin/true"
COMMANDS = (["--version"], ["help", "--json"], ["completion", "bash"], ["sources", "--json"])


def timed_ms(argv: list[str], env: dict, devnull: int) -> float:
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1),
               (os.POSIX_SPAWN_DUP2, devnull, 2)]
    started = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed_ms = (time.perf_counter() - started) * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{' '.join(argv)} failed with status {os.waitstatus_to_exitcode(status)}")
    return elapsed_ms


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("VELKARIS_BIN", os.path.join(HERE, "..", "build", "vlk")))
    parser.add_argument("--before", help="a second binary timed in the same rounds")
    parser.add_argument("--rounds", type=int, default=50)
    args = parser.parse_args()

    binaries = {"": os.path.abspath(args.bin)}
    if args.before:
        binaries = {"before ": os.path.abspath(args.before), "after ": os.path.abspath(args.bin)}
    runs = {"/bin/true": [TRUE]}
    for label, binary in binaries.items():
        for command in COMMANDS:
            runs[f"{label}vlk {' '.join(command)}"] = [binary, *command]

    home = tempfile.mkdtemp(prefix="vlk-startup-ratio-")
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8"}
        samples: dict[str, list[float]] = {name: [] for name in runs}
        for argv in runs.values():
            timed_ms(argv, env, devnull)
        for _ in range(args.rounds):
            for name, argv in runs.items():
                samples[name].append(timed_ms(argv, env, devnull))
        medians = {name: statistics.median(values) for name, values in samples.items()}
        floor = medians["/bin/true"]
        width = max(len(name) for name in runs)
        for name, values in samples.items():
            median = medians[name]
            label = name[:name.index("vlk ")] if "vlk " in name else None
            of_version = "" if label is None else f"  {median / medians[f'{label}vlk --version']:5.2f}x --version"
            print(f"{name:<{width}}  median {median:7.3f} ms  {median / floor:5.2f}x /bin/true{of_version}"
                  f"  (min {min(values):.3f}, {len(values)} runs)")
    finally:
        os.close(devnull)
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
