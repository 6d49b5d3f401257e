#!/usr/bin/env bash
# Builds everything and runs every test: unit tests and the end-to-end tests
# that drive the real binary through the loopback fixture proxy.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Tools only the tests use: the shells that load the completion scripts and
# mandoc, which lints the manual page. Neither building nor running needs them.
test_packages=(zsh fish elvish mandoc)
missing=()
for p in "${test_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "test: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
