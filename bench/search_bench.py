#!/usr/bin/env python3
"""Wall time of whole `velkaris search` runs against the loopback fixture proxy.

Starts tests/fixture/fixture_proxy.py standalone with one route per family
source (the 19 CKAN, Dataverse, NADA, Socrata and EBI Search rows), each
answering after --delay-ms, and times the binary:

  1. a search over the 19 family rows with an empty cache (every source is
     asked and answers after the delay);
  2. the same search answered wholly from the cache (no request at all).

    python3 bench/search_bench.py [--bin build/velkaris] [--runs 10] [--delay-ms 200]

Prints min / median / max milliseconds of each. Not a test: figures depend
on the machine.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "tests", "fixture")
PROXY = os.path.join(FIXTURE, "fixture_proxy.py")

sys.path.insert(0, FIXTURE)
from family_portals import FAMILY_ROUTES, family_body, search_source_ids  # noqa: E402

ABOUT = "Gridded ocean heat content from floats and ship casts, monthly, 1955 to the present"


def family_body_of(tag: str) -> dict:
    """Ten records a source, with a longer description than the tests use."""
    return family_body(tag, 10, ABOUT, lambda _: "2024-01-15T00:00:00Z")


def start_proxy(work: str, delay_s: float) -> tuple[subprocess.Popen, dict]:
    routes = [{"host": host, "path": path, "json": family_body_of(sid), "delay_s": delay_s,
               "headers": {"Content-Type": "application/json"}}
              for sid, (host, path) in FAMILY_ROUTES.items()]
    return start_proxy_with_routes(work, routes)


def start_proxy_with_routes(work: str, routes: list[dict]) -> tuple[subprocess.Popen, dict]:
    """Starts the fixture proxy on `routes` in its own process; (process, its proxy environment)."""
    routes_file = os.path.join(work, "routes.json")
    with open(routes_file, "w") as f:
        json.dump(routes, f)
    port_file = os.path.join(work, "port")
    env_file = os.path.join(work, "env.json")
    proc = subprocess.Popen([sys.executable, PROXY, "--routes", routes_file, "--port-file", port_file,
                             "--env-file", env_file, "--ca-dir", os.path.join(work, "ca")],
                            stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while not os.path.exists(port_file):
        if proc.poll() is not None or time.monotonic() > deadline:
            raise SystemExit("the fixture proxy did not start")
        time.sleep(0.05)
    with open(env_file) as f:
        return proc, json.load(f)


def run_env(home: str, cache_dir: str, proxy_env: dict) -> dict:
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8",
            "VELKARIS_CACHE_DIR": cache_dir, **proxy_env}


def timed_search(binary: str, args: list[str], env: dict) -> tuple[float, dict]:
    started = time.perf_counter()
    out = subprocess.run([binary, "--json", "search", *args], env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    elapsed_ms = (time.perf_counter() - started) * 1000
    if out.returncode != 0:
        raise SystemExit(f"search failed ({out.returncode}): {out.stderr}")
    return elapsed_ms, json.loads(out.stdout)


def report(name: str, samples: list[float]) -> None:
    print(f"{name:<48} min {min(samples):7.1f} ms   median {statistics.median(samples):7.1f} ms"
          f"   max {max(samples):7.1f} ms   ({len(samples)} runs)")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("VELKARIS_BIN", os.path.join(HERE, "..", "build", "velkaris")))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--delay-ms", type=int, default=200)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vlk-search-bench-")
    proxy, proxy_env = start_proxy(work, args.delay_ms / 1000)
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        surface = json.loads(subprocess.run([args.bin, "--json", "help"], capture_output=True, text=True,
                                            env=run_env(home, os.path.join(work, "c0"), proxy_env)).stdout)
        others = [sid for sid in search_source_ids(surface) if sid not in FAMILY_ROUTES]
        # The 19 rows chosen the way a user would, so the 90 % rule stays on.
        search_args = ["-x", ",".join(others), "ocean", "heat"]

        # One discarded run makes the proxy's leaf certificates.
        timed_search(args.bin, search_args, run_env(home, os.path.join(work, "warmup"), proxy_env))

        live = []
        for i in range(args.runs):
            elapsed, doc = timed_search(args.bin, search_args, run_env(home, os.path.join(work, f"live{i}"), proxy_env))
            if sum(s["answered"] for s in doc["sources"]) != len(FAMILY_ROUTES):
                raise SystemExit(f"not every source answered: {doc['sources']}")
            live.append(elapsed)

        cached_dir = os.path.join(work, "live0")
        cached = []
        for _ in range(args.runs):
            elapsed, doc = timed_search(args.bin, search_args, run_env(home, cached_dir, proxy_env))
            if {s["status"] for s in doc["sources"]} != {"cached"}:
                raise SystemExit(f"not answered from the cache: {doc['sources']}")
            cached.append(elapsed)

        report(f"19 family rows, {args.delay_ms} ms per answer, empty cache", live)
        report("19 family rows, all answers cached", cached)
    finally:
        proxy.send_signal(signal.SIGTERM)
        try:
            proxy.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proxy.kill()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
