#!/usr/bin/env python3
"""Wall time of tool calls through `velkaris mcp` against the loopback
fixture proxy.

  1. Server overhead: a tools/call of `sources` over an open session against
     `velkaris --json sources` run directly (the same child, started by this
     script instead of by the server). The difference of the medians is
     what the server adds to each call.
  2. Concurrency: one `search` call alone, 4 calls one after another and 4
     calls at once, over the five Dataverse rows of the fixture proxy, every
     answer delayed by --delay-ms (with refresh, so every call asks).

    python3 bench/mcp_bench.py [--bin build/velkaris] [--runs 20] [--delay-ms 300]

Prints min / median / max milliseconds. Not a test: figures depend on the
machine.
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "tests", "fixture")
sys.path.insert(0, FIXTURE)
sys.path.insert(0, HERE)
from family_portals import DATAVERSE_HOSTS, FAMILY_ROUTES, family_body  # noqa: E402
from mcp_session import McpSession  # noqa: E402
from search_bench import report, run_env, start_proxy_with_routes  # noqa: E402

CALLS_AT_ONCE = 4


def start_proxy(work: str, delay_s: float) -> tuple[subprocess.Popen, dict]:
    routes = [{"host": FAMILY_ROUTES[sid][0], "path": FAMILY_ROUTES[sid][1], "json": family_body(sid, 10),
               "delay_s": delay_s, "headers": {"Content-Type": "application/json"}} for sid in DATAVERSE_HOSTS]
    return start_proxy_with_routes(work, routes)


def timed(action) -> float:
    started = time.perf_counter()
    action()
    return (time.perf_counter() - started) * 1000


def call_and_wait(session: McpSession, tool: str, arguments: dict, count: int = 1) -> None:
    ids = {session.call(tool, arguments) for _ in range(count)}
    while ids:
        reply = session.read(timeout=120)
        if "error" in reply:
            raise SystemExit(f"{tool} failed: {reply}")
        ids.discard(reply["id"])


def overhead(binary: str, env: dict, runs: int) -> None:
    def run_directly() -> None:
        subprocess.run([binary, "--json", "sources"], env=env, stdin=subprocess.DEVNULL, capture_output=True)

    session = McpSession(binary, env)
    served, direct = [], []
    try:
        call_and_wait(session, "sources", {})  # the first run pays for the page cache
        # Taken in turns, so that a busy moment of the machine weighs on both.
        for _ in range(runs):
            served.append(timed(lambda: call_and_wait(session, "sources", {})))
            direct.append(timed(run_directly))
    finally:
        session.finish()
    report("sources through the MCP server", served)
    report("sources run directly", direct)
    print(f"{'server overhead per call (medians; minimums)':<48} "
          f"{statistics.median(served) - statistics.median(direct):7.1f} ms; {min(served) - min(direct):.1f} ms")


def concurrency(binary: str, env: dict, runs: int) -> None:
    arguments = {"query": "ocean heat", "source": list(DATAVERSE_HOSTS), "refresh": True}
    # The same searches without the server, as a yardstick for the machine.
    command = [binary, "--json", "search", "--refresh", "--source", ",".join(DATAVERSE_HOSTS), "ocean", "heat"]

    def direct(count: int) -> None:
        procs = [subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL) for _ in range(count)]
        for proc in procs:
            proc.wait()

    session = McpSession(binary, env)
    one, sequential, at_once, direct_one, direct_many = [], [], [], [], []
    try:
        call_and_wait(session, "search", arguments)  # makes the proxy's leaf certificates
        # Taken in turns, so that a busy moment of the machine weighs on all.
        for _ in range(runs):
            one.append(timed(lambda: call_and_wait(session, "search", arguments)))
            direct_one.append(timed(lambda: direct(1)))
            sequential.append(timed(lambda: [call_and_wait(session, "search", arguments)
                                             for _ in range(CALLS_AT_ONCE)]))
            at_once.append(timed(lambda: call_and_wait(session, "search", arguments, CALLS_AT_ONCE)))
            direct_many.append(timed(lambda: direct(CALLS_AT_ONCE)))
    finally:
        session.finish()
    report("one search call", one)
    report(f"{CALLS_AT_ONCE} search calls one after another", sequential)
    report(f"{CALLS_AT_ONCE} search calls at once", at_once)
    print(f"{'at once / one call (medians)':<48} {statistics.median(at_once) / statistics.median(one):7.2f} x")
    report("one search run directly", direct_one)
    report(f"{CALLS_AT_ONCE} searches run directly at once", direct_many)
    print(f"{'directly: at once / one (medians)':<48} "
          f"{statistics.median(direct_many) / statistics.median(direct_one):7.2f} x")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("VELKARIS_BIN", os.path.join(HERE, "..", "build", "velkaris")))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--delay-ms", type=int, default=300)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vlk-mcp-bench-")
    proxy, proxy_env = start_proxy(work, args.delay_ms / 1000)
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = run_env(home, os.path.join(work, "cache"), proxy_env)
        overhead(args.bin, env, args.runs)
        concurrency(args.bin, env, max(3, args.runs // 2))
    finally:
        proxy.terminate()
        proxy.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
