#!/usr/bin/env bash
# Builds every fuzz target (fuzz/fuzz_*.cpp) with clang 19, AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/, then runs each one over its
# seeds (fuzz/corpus/<target>/), with its dictionary where it has one
# (fuzz/<target>.dict), for a few seconds, several at once. Any finding (a
# crash, a sanitizer report, a leak, an input slower than the limit, memory
# past the limit) fails the run and names the input kept.
#
#   bash scripts/fuzz.sh                 every target, 10 s each
#   bash scripts/fuzz.sh 600             every target, 10 minutes each
#   bash scripts/fuzz.sh 600 fuzz_sdmx   one target
#
# New inputs the fuzzer finds go to a scratch folder, never into the seeds.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
shift || true
build=build-fuzz

# -O1 with line tables: quick to build, fast enough to fuzz, and every report
# names its source lines. NDEBUG as in the program's own build, so that the
# code fuzzed is the code shipped (toml++'s debug assertions, for one, are
# stricter than the parser they guard).
CXX=clang++-19 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DVELKARIS_BUILD_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build"

if (($#)); then
  targets=("$@")
else
  targets=()
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlk-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/findings"

# One target's run: its log stays in the scratch folder, a finding's input in
# build-fuzz/findings/. The limits leave a loaded or sanitized machine room:
# an input that takes 60 s is a hang, not a slow moment.
run_one() {
  local target=$1 seconds=$2 scratch=$3 build=$4
  local corpus="$scratch/$target"
  mkdir -p "$corpus"
  local seeds=() dict=()
  [[ -d "fuzz/corpus/$target" ]] && seeds=("fuzz/corpus/$target")
  [[ -f "fuzz/$target.dict" ]] && dict=(-dict="fuzz/$target.dict")
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "${dict[@]}" \
      "$corpus" "${seeds[@]}" >"$scratch/$target.log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log")
    echo "fuzz: $target ran ${runs:-?} inputs, no finding"
  else
    echo "fuzz: $target FOUND A FAULT; its log ends:" >&2
    tail -n 40 "$scratch/$target.log" >&2
    return 1
  fi
}
export -f run_one

jobs=$(nproc)
printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$scratch" "$build"
