#!/usr/bin/env bash
# Reliability gates, each in a build folder of its own; any sanitizer report fails the run.
#   build-asan   clang-14, AddressSanitizer + UndefinedBehaviorSanitizer (leaks included): every unit
#                and host-level test under ctest, then the state fuzzer and the component state fuzzer
#                for about a minute each.
#   build-tsan   clang-14, ThreadSanitizer: processing, host, editor and state calls on their threads.
#   build-rtsan  clang-22, RealtimeSanitizer: processBlock as nonblocking with notes, controllers,
#                system exclusive and parameter changes.
# Needs the packages of scripts/install-packages.sh --with-tests and the sources of scripts/fetch-deps.sh
# (scripts/test.sh runs both first). Set TOLLVANE_FUZZ_SECONDS to fuzz longer or shorter.
# On demand, not gates: scripts/fuzz-long.sh fuzzes longer (either fuzzer),
# and after this script, the whole VST3 process call runs under RealtimeSanitizer with
#   cmake --build build-rtsan --target tollvane_component_realtime_probe
#   RTSAN_OPTIONS=halt_on_error=false:external_symbolizer_path=/usr/bin/llvm-symbolizer-14 \
#       build-rtsan/tests/reliability/tollvane_component_realtime_probe
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tests/reliability/sanitizer-builds.sh

fuzz_seconds=${TOLLVANE_FUZZ_SECONDS:-60}
started=$SECONDS

step() { echo; echo "== test-reliability: $* ($((SECONDS - started)) s)"; }

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
configure_asan_build
build_asan

step "unit and host-level tests under AddressSanitizer + UndefinedBehaviorSanitizer"
# Ardour's scanner is an uninstrumented program and cannot load an instrumented bundle; the plain
# build runs it.
(cd "$asan_dir" && ctest --output-on-failure --timeout 1200 -j "$(nproc)" -E '^tollvane_ardour_scanner$')

# run_fuzzer <what> <fuzzer> <prefix> <seed folders...>: fuzzes for $fuzz_seconds s with the state
# dictionary, keeping the corpus, failing inputs and log in $fuzz_dir/<prefix>{corpus,artifacts,fuzz.log}.
run_fuzzer() {
    local what=$1 fuzzer=$2 prefix=$3
    shift 3
    local corpus="$fuzz_dir/${prefix}corpus" artifacts="$fuzz_dir/${prefix}artifacts" log="$fuzz_dir/${prefix}fuzz.log"
    mkdir -p "$corpus" "$artifacts"
    if ! ASAN_OPTIONS="$fuzzer_asan_options" "$asan_dir/tests/reliability/$fuzzer" "$corpus" "$@" \
            -dict="$root/tests/reliability/state.dict" -max_total_time="$fuzz_seconds" -timeout=20 \
            -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1; then
        tail -n 80 "$log"
        echo "test-reliability: the $what found a failing input (in $artifacts)" >&2
        exit 1
    fi
    grep -E '^#[0-9]+.*(INITED|DONE)|^stat::(number_of_executed_units|new_units_added|peak_rss)' "$log"
}

fuzz_dir="$asan_dir/fuzz"
rm -rf "$fuzz_dir/seeds"
"$asan_dir/tests/reliability/tollvane_reliability_tests" --write-state-seeds \
    "$fuzz_dir/seeds/processor" "$fuzz_dir/seeds/component"

step "state fuzzer, $fuzz_seconds s"
run_fuzzer "state fuzzer" tollvane_state_fuzzer "" "$fuzz_dir/seeds/processor" "$root/tests/processor/state-blocks"

step "component state fuzzer, $fuzz_seconds s"
# The whole path of a host's state: the VST3 component's setState, JUCE's trailer and stream handling,
# then the processor, seeded with saved component states, trailer included.
run_fuzzer "component state fuzzer" tollvane_component_state_fuzzer component- "$fuzz_dir/seeds/component"

step "ThreadSanitizer build and test"
configure_tsan_build
build_in "$tsan_dir" --target tollvane_reliability_tests
"$tsan_dir/tests/reliability/tollvane_reliability_tests" --gtest_brief=1

step "RealtimeSanitizer build and test"
configure_rtsan_build
build_in "$rtsan_dir" --target tollvane_realtime_safety_test
"$rtsan_dir/tests/reliability/tollvane_realtime_safety_test" --gtest_brief=1

step "all reliability gates passed"
