#!/usr/bin/env bash
# Feeds run-validator.sh with canned validator reports and checks its verdicts, so that the
# validator test cannot pass on a crash, an empty run or a failure other than the accepted one.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/Fake.vst3"

passedTest() { printf '[%s]\nInfo:  ===%s ===\n[Succeeded]\n\n' "$1" "$1"; }
failedTest() { printf '[%s]\nInfo:  ===%s ===\n%s\n[XXXXXXX Failed]\n\n' "$1" "$1" "$2"; }
result()     { printf -- '----\nResult: %d tests passed, %d tests failed\n----\n' "$1" "$2"; }
unnamed='ERROR: Programlist 000->Program 000: has no name!!!'

# check <name> <expected: pass|fail> <exit status, or "crash"> <report>
failures=0
check() {
    local name=$1 expected=$2 exitWith=$3 report=$4
    printf '%s' "$report" >"$work/report.txt"

    if [ "$exitWith" = crash ]; then
        printf '#!/usr/bin/env bash\ncat "%s"\nkill -SEGV $$\n' "$work/report.txt" >"$work/validator"
    else
        printf '#!/usr/bin/env bash\ncat "%s"\nexit %d\n' "$work/report.txt" "$exitWith" >"$work/validator"
    fi

    chmod +x "$work/validator"

    local verdict=fail
    bash "$here/run-validator.sh" "$work/validator" "$work/Fake.vst3" >"$work/out.txt" 2>&1 && verdict=pass

    if [ "$verdict" = "$expected" ]; then
        echo "ok: $name ($verdict)"
    else
        echo "WRONG: $name: run-validator said $verdict, expected $expected"
        sed 's/^/    /' "$work/out.txt"
        failures=$((failures + 1))
    fi
}

check "only the unnamed program fails" pass 255 \
    "$(passedTest 'General Info'; failedTest 'Scan Programs' "$unnamed"; passedTest 'Suspend/Resume'; result 46 1)"
check "everything passes" pass 0 \
    "$(passedTest 'General Info'; passedTest 'Scan Programs'; result 47 0)"
check "another test fails" fail 255 \
    "$(failedTest 'Scan Programs' "$unnamed"; failedTest 'Suspend/Resume' 'ERROR: process failed'; result 45 2)"
check "Scan Programs fails for another reason too" fail 255 \
    "$(failedTest 'Scan Programs' "$unnamed"$'\n''ERROR: Programlist 000: wrong program count'; result 46 1)"
check "Scan Programs fails for another reason only" fail 255 \
    "$(failedTest 'Scan Programs' 'ERROR: Programlist 000: wrong program count'; result 46 1)"
check "a failure counted outside the tests" fail 255 \
    "$(failedTest 'Scan Programs' "$unnamed"; result 46 2)"
check "a test cannot be set up" fail 0 \
    "$(printf '[Suspend/Resume]\nFailed to setup test!\n\n'; passedTest 'General Info'; result 1 0)"
check "no test ran" fail 0 "$(result 0 0)"
check "the validator crashes" fail crash "$(passedTest 'General Info'; printf '[Process Test]\n')"
check "the validator crashes after its report" fail crash \
    "$(failedTest 'Scan Programs' "$unnamed"; result 46 1)"
check "the module does not load" fail 255 $'Invalid Module!\n'
check "exit status 1 with a clean report" fail 1 "$(passedTest 'General Info'; result 1 0)"

if [ "$failures" -ne 0 ]; then
    echo "check-run-validator: $failures wrong verdict(s)"
    exit 1
fi

echo "check-run-validator: all verdicts right"
