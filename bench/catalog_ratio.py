#!/usr/bin/env python3
"""The cached-catalog search against plain readers of the same file.

Writes a catalog of --records records (the record shape of
bench/bench_catalog.cpp, about 300 bytes each) as the stored catalog of one
catalog source in a private cache directory, then times, alternating run by
run so that every figure sees the same machine load:

  python   `python3 -c 'import json; json.load(open(F))'` pinned to one core
  grep     `grep -c x F` (all cores)
  vlk 1    `velkaris search -s <source> --offline <query>` pinned to one core
  vlk all  the same search on all cores

and prints the median of each, the ratios the reader is held to (python /
vlk 1 at least 3, vlk all / grep at most 0.5) and the search's peak resident
memory per byte of file (at most 1.5).

    python3 bench/catalog_ratio.py [--bin build/velkaris] [--runs 15] [--records 100000]

Not a test: figures depend on the machine.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = "tfds"
QUERY = ["sea", "temperature"]
WORDS = ["sea", "surface", "temperature", "ocean", "monthly", "annual", "gridded", "satellite",
         "land", "cover", "population", "income", "trade", "exports", "inflation", "rainfall",
         "forest", "emission", "carbon", "health", "school", "household", "energy", "water"]
MASK = (1 << 64) - 1


def record(i: int) -> dict:
    """The record bench_catalog.cpp writes for position i, word for word."""
    seed = (i * 2654435761 + 17) & MASK

    def word() -> str:
        nonlocal seed
        seed = (seed * 6364136223846793005 + 1442695040888963407) & MASK
        return WORDS[(seed >> 33) % len(WORDS)]

    title = f"{word()} {word()} {word()} indicator {i}"
    description = "Values of "
    while len(description) < 100:
        description += word() + " "
    d = {"title": title, "url": f"https://data.example.org/indicators/{i}",
         "description": description + "by country and year.", "publisher": "Statistics Office"}
    if i % 4 == 0:
        d["doi"] = f"10.1234/example.{i}"
    if i % 3 == 0:
        d["license"] = "CC-BY-4.0"
    d["updated"] = f"2024-0{1 + i % 9}-15"
    return d


def write_catalog(path: str, records: int, version: str) -> None:
    envelope = {"stored": int(time.time()), "version": version, "value": [record(i) for i in range(records)]}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(envelope, f, ensure_ascii=False, separators=(",", ":"))


def timed(argv: list[str]) -> float:
    """Wall milliseconds of one run; grep's "no line matched" counts as success."""
    started = time.perf_counter()
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed_ms = (time.perf_counter() - started) * 1000
    if done.returncode not in (0, 1):
        raise SystemExit(f"{argv[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return elapsed_ms


def timed_with_rss(argv: list[str], env: dict | None = None) -> tuple[float, int, bytes]:
    """Wall milliseconds, the child's own peak resident kB (from wait4) and its output."""
    out_file = tempfile.TemporaryFile()
    started = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out_file, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed_ms = (time.perf_counter() - started) * 1000
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"{argv[0]} failed ({proc.returncode})")
    out_file.seek(0)
    return elapsed_ms, usage.ru_maxrss, out_file.read()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.environ.get("VELKARIS_BIN", os.path.join(HERE, "..", "build", "velkaris")))
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--records", type=int, default=100_000)
    args = parser.parse_args()
    taskset = shutil.which("taskset")
    if taskset is None:
        raise SystemExit("taskset (util-linux) is needed to pin runs to one core")
    one_core = [taskset, "-c", "0"]

    work = tempfile.mkdtemp(prefix="vlk-catalog-ratio-")
    try:
        cache_dir = os.path.join(work, "cache")
        os.makedirs(os.path.join(cache_dir, "catalogs"))
        catalog = os.path.join(cache_dir, "catalogs", f"{SOURCE}.json")
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8",
               "VELKARIS_CACHE_DIR": cache_dir,
               # Room for the catalog: the default budget would evict it after the first run.
               "VELKARIS_CACHE_MAX_MB": "1000"}
        version = subprocess.run([args.bin, "--version"], capture_output=True, text=True, env=env,
                                 check=True).stdout.split()[-1]
        # Written by a child process: a child's peak resident set counts the
        # parent it was forked from, and this one would hold the whole list.
        subprocess.run([sys.executable, "-c", "import sys; sys.path.insert(0, sys.argv[1]); import catalog_ratio; "
                        "catalog_ratio.write_catalog(sys.argv[2], int(sys.argv[3]), sys.argv[4])",
                        HERE, catalog, str(args.records), version], check=True)
        file_bytes = os.path.getsize(catalog)

        search = [args.bin, "--json", "search", "-s", SOURCE, "--offline", *QUERY]
        doc = json.loads(timed_with_rss(search, env)[2])
        # Offline, only the stored catalog can answer.
        if not doc.get("results") or [s["status"] for s in doc["sources"]] != ["ok"]:
            raise SystemExit(f"the catalog was not searched from the cache: {doc.get('sources')}")

        python = [sys.executable, "-c", "import json,sys; json.load(open(sys.argv[1], encoding='utf-8'))", catalog]
        grep = ["grep", "-c", "x", catalog]
        samples: dict[str, list[float]] = {"python": [], "grep": [], "vlk1": [], "vlkall": []}
        peak_kb = 0
        for _ in range(args.runs):
            samples["python"].append(timed([*one_core, *python]))
            samples["grep"].append(timed(grep))
            elapsed, rss_kb, _ = timed_with_rss([*one_core, *search], env)
            samples["vlk1"].append(elapsed)
            peak_kb = max(peak_kb, rss_kb)
            elapsed, rss_kb, _ = timed_with_rss(search, env)
            samples["vlkall"].append(elapsed)
            peak_kb = max(peak_kb, rss_kb)
        if not os.path.exists(catalog):
            raise SystemExit("the catalog was discarded: it did not read")

        median = {name: statistics.median(values) for name, values in samples.items()}
        print(f"catalog: {args.records} records, {file_bytes / 1e6:.1f} MB, {args.runs} runs each, medians")
        print(f"  python3 json.load, one core   {median['python']:8.1f} ms")
        print(f"  grep -c x                     {median['grep']:8.1f} ms")
        print(f"  vlk search, one core          {median['vlk1']:8.1f} ms")
        print(f"  vlk search, all cores         {median['vlkall']:8.1f} ms")
        print(f"  python / vlk one core         {median['python'] / median['vlk1']:8.2f}   (goal >= 3)")
        print(f"  vlk all cores / grep          {median['vlkall'] / median['grep']:8.2f}   (goal <= 0.5)")
        print(f"  vlk peak RSS                  {peak_kb / 1024:8.1f} MB")
        print(f"  peak RSS / file               {peak_kb * 1024 / file_bytes:8.2f}   (goal <= 1.5)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
