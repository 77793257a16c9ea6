#!/usr/bin/env bash
# Fuzzes the state restore longer than the gate does, on demand.
#   scripts/fuzz-long.sh [processor|component] [seconds] [more libFuzzer options...]
# processor (the default): arbitrary bytes into TollvaneProcessor::setStateInformation.
# component: arbitrary bytes into the VST3 component's setState, through JUCE's own stream and trailer
#   handling; runs one process per core half.
# Both stop at the first failing input.
# The corpus grows in build-asan/fuzz/<target>-corpus across runs; failing inputs land in
# build-asan/fuzz/<target>-artifacts. Reproduce one with: <fuzzer> <artifact file>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tests/reliability/sanitizer-builds.sh

target=${1:-processor}
seconds=${2:-1800}
shift $(( $# < 2 ? $# : 2 ))

case "$target" in
    processor) fuzzer=tollvane_state_fuzzer; mode=() ;;
    component) fuzzer=tollvane_component_state_fuzzer
               mode=(-fork="$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))") ;;
    *) echo "usage: $0 [processor|component] [seconds] [libFuzzer options...]" >&2; exit 2 ;;
esac

[ -f "$asan_dir/build.ninja" ] || configure_asan_build
build_asan --target tollvane_reliability_tests "$fuzzer"

fuzz_dir="$asan_dir/fuzz"
rm -rf "$fuzz_dir/seeds"
mkdir -p "$fuzz_dir/$target-corpus" "$fuzz_dir/$target-artifacts"
"$asan_dir/tests/reliability/tollvane_reliability_tests" --write-state-seeds \
    "$fuzz_dir/seeds/processor" "$fuzz_dir/seeds/component"

# The gate's corpus is a good start for the processor target.
seed_dirs=("$fuzz_dir/seeds/$target")
[ "$target" = processor ] && [ -d "$fuzz_dir/corpus" ] && seed_dirs+=("$fuzz_dir/corpus")

ASAN_OPTIONS="$fuzzer_asan_options" exec "$asan_dir/tests/reliability/$fuzzer" "$fuzz_dir/$target-corpus" "${seed_dirs[@]}" \
    -dict="$root/tests/reliability/state.dict" -max_total_time="$seconds" -timeout=20 \
    -artifact_prefix="$fuzz_dir/$target-artifacts/" -print_final_stats=1 "${mode[@]}" "$@"
