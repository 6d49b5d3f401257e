#!/usr/bin/env bash
# Installs what the build needs (only what is missing), then configures and
# builds the program into build/. Safe to run again.
#
# With VELKARIS_WITH_TESTS=1 (scripts/test.sh sets it) it also installs what
# the tests and the benchmark need and builds them too.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libcurl4-openssl-dev nlohmann-json3-dev libicu-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libtomlplusplus-dev
  libxml2-dev liblzma-dev zlib1g-dev libfmt-dev ca-certificates man-db
)
with_tests="${VELKARIS_WITH_TESTS:-0}"
if [[ "$with_tests" == 1 ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev python3 openssl curl)
  # Tools only the tests use: the shells that load the completion scripts and
  # mandoc, which lints the manual page. Neither building nor running needs them.
  packages+=(zsh fish elvish mandoc)
  # clang 19 and its libFuzzer build and run the fuzz targets (scripts/fuzz.sh).
  packages+=(clang-19 libclang-rt-19-dev)
fi

missing=()
for p in "${packages[@]}"; do
  [[ -n "$p" ]] || continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ "$with_tests" == 1 ]]; then
  # Node.js runs the MCP SDK client that talks to `vlk mcp` in its test. Some
  # Node.js packages bundle npm and conflict with Debian's, so ask by command.
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [[ "$with_tests" == 1 ]]; then
  testing=(-DBUILD_TESTING=ON -DVELKARIS_BUILD_BENCH=ON)
else
  testing=(-DBUILD_TESTING=OFF)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${testing[@]}" >/dev/null
cmake --build build
