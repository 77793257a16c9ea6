#!/usr/bin/env bash
# Builds the plug-in, the unit tests, the host-level tests, the validator and the benchmarks, runs
# every test with ctest, then the reliability gates. Works from nothing on Debian 12 as root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-packages.sh --with-tests
bash scripts/fetch-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLLVANE_BUILD_TESTS=ON
cmake --build build

(cd build && ctest --output-on-failure --timeout 1200 -j "$(nproc)") | tee build/ctest-summary.log

# Sanitizers, the fuzzed state restore, the real-time check and the long random host session.
bash scripts/test-reliability.sh

# The plain build's result again, last, so that it closes the run's output.
grep -E 'tests passed|tests failed' build/ctest-summary.log | tail -n 1
