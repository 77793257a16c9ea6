#!/usr/bin/env bash
# Loads a bundle with Ardour's headless VST3 scanner (Debian's ardour package, installed by
# scripts/install-packages.sh --with-tests) and checks the plug-in entry it records.
#
#   run-ardour-scanner.sh <bundle.vst3>
set -uo pipefail

scanner=/usr/lib/ardour7/ardour-vst3-scanner

if [ $# -ne 1 ]; then
    echo "usage: $0 <bundle.vst3>" >&2
    exit 2
fi

if ! bundle=$(cd "$1" 2>/dev/null && pwd -P); then
    echo "run-ardour-scanner: no bundle at $1" >&2
    exit 1
fi

if [ ! -x "$scanner" ]; then
    echo "run-ardour-scanner: FAIL: $scanner is missing (run scripts/install-packages.sh --with-tests)"
    exit 1
fi

# The scanner writes its cache under ~/.cache: keep it away from the real home folder.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME=$home LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 300 "$scanner" -f -v "$bundle" >"$home/scan.log" 2>&1
status=$?
cat "$home/scan.log"

if [ "$status" -ne 0 ]; then
    echo "run-ardour-scanner: FAIL: the scanner exited with status $status"
    exit 1
fi

entry=$(grep -h '<VST3Info ' "$home/scan.log")

if [ "$(printf '%s\n' "$entry" | grep -c '<VST3Info ')" -ne 1 ]; then
    echo "run-ardour-scanner: FAIL: expected exactly one plug-in entry"
    exit 1
fi

failures=0

expect() {
    local name=$1 value=$2

    if printf '%s\n' "$entry" | grep -qF " $name=\"$value\""; then
        echo "  $name=\"$value\""
    else
        echo "run-ardour-scanner: FAIL: expected $name=\"$value\""
        failures=$((failures + 1))
    fi
}

echo "checking the entry:"
expect uid ABCDEF019182FAEB514C5778514C546F
expect name Tollvane
expect vendor QuenmarlLumenWorks
expect category 'Instrument|Synth'
expect version 1.0.0
expect n_inputs 0
expect n_outputs 2
expect n_midi_inputs 1
expect n_midi_outputs 0

if [ "$failures" -ne 0 ]; then
    exit 1
fi

echo "run-ardour-scanner: PASS"
