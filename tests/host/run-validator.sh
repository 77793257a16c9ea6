#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on a bundle and judges its report.
#
#   run-validator.sh <validator> <bundle.vst3> [validator options, e.g. -e]
#
# Passes only when the validator ran at least one test, did not crash, and every failure it
# reports is the one accepted: "Scan Programs" saying that program 000 has no name (the plug-in's
# one program has an empty name on purpose). Anything else fails: another failed test, a test that
# could not be set up or torn down, a failure counted outside the tests (such as the compatibility
# check), a load failure or a crash.
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <validator> <bundle.vst3> [validator options]" >&2
    exit 2
fi

validator=$1
bundleArgument=$2
shift 2

if ! bundle=$(cd "$bundleArgument" 2>/dev/null && pwd -P); then
    echo "run-validator: FAIL: no bundle at $bundleArgument"
    exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$validator" "$@" "$bundle" >"$log" 2>&1
status=$?

# Walk the report: each test prints "[name: description]", its messages, then "[Succeeded]" or
# "[XXXXXXX Failed]". The last line of the summary holds the counts.
summary=$(awk '
    function judge_failure(   n, i, lines, accepted) {
        accepted = (test ~ /^\[Scan Programs/ && messages ~ /Program 000: has no name/)
        n = split(messages, lines, "\n")
        for (i = 1; i <= n; i++)
            if (lines[i] ~ /(ERROR|Error|WARNING|Warning)/ && lines[i] !~ /Program 000: has no name/)
                accepted = 0
        if (accepted) { acceptedFailures++; print "  accepted failure: " test }
        else          { otherFailures++;    print "  FAILED: " test }
    }
    /^\[Succeeded\]$/                   { test = ""; messages = ""; next }
    /^\[XXXXXXX Failed\]$/              { judge_failure(); test = ""; messages = ""; next }
    /^Failed to (setup|teardown) test!/ { otherFailures++; print "  FAILED: " test " (" $0 ")"; next }
    /^\[.*\]$/                          { test = $0; messages = ""; next }
    test != ""                          { messages = messages $0 "\n" }
    /^Result: [0-9]+ tests passed, [0-9]+ tests failed/ { passed = $2; failed = $5; haveResult = 1 }
    END { printf "%d %d %d %d %d\n", haveResult, passed, failed, acceptedFailures, otherFailures }
    ' "$log")

read -r haveResult passed failed acceptedFailures otherFailures <<<"$(tail -n 1 <<<"$summary")"

echo "validator $* on $bundle: exit status $status"
head -n -1 <<<"$summary"
grep -E '^(Result: |ERROR|Error|.*Program 000: has no name)' "$log" | sed 's/^/  /'

fail() {
    echo "run-validator: FAIL: $*"
    echo "---- last lines of the validator's output ----"
    tail -n 40 "$log"
    exit 1
}

# 255 is the validator's own "something failed"; 128 + n is death by signal n.
[ "$status" -ge 128 ] && [ "$status" -ne 255 ] && fail "the validator crashed (status $status)"
[ "$status" -ne 0 ] && [ "$status" -ne 255 ] && fail "unexpected exit status $status"
[ "$haveResult" = 1 ] || fail "no result line: the bundle did not load or the run broke off"
[ "$passed" -gt 0 ] || fail "no test ran"
[ "$otherFailures" -eq 0 ] || fail "$otherFailures failure(s) besides the unnamed program"
[ "$failed" -eq "$acceptedFailures" ] || fail "$failed failure(s) counted, only $acceptedFailures of them accepted"
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || fail "exit status $status without a failure"

echo "run-validator: PASS: $passed tests passed, $failed accepted failure(s)"
