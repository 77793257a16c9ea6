#!/bin/sh
# Checks that the processor's sources compile for 64-bit ARM (syntax and semantics only, no code):
#   check-compiles-for-aarch64.sh COMPILER FLAGS_FILE TARGET_PROBE SOURCE...
# FLAGS_FILE holds the build's include and definition flags, one per line. TARGET_PROBE is the source
# that decides whether the x86 sine kernels are built: it must refuse this target.
compiler=$1 flags_file=$2 probe=$3
shift 3

if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "$compiler not found (scripts/install-packages.sh --with-tests installs g++-aarch64-linux-gnu)"
    exit 1
fi

if "$compiler" -std=c++17 -fsyntax-only "$probe" 2>/dev/null; then
    echo "$probe takes aarch64 for x86-64: the x86 sine kernels would be built for ARM"
    exit 1
fi

status=0

for source in "$@"; do
    # The flags go in as positional parameters, one per line of the file, spaces and quotes kept.
    set --
    while IFS= read -r flag; do
        [ -n "$flag" ] && set -- "$@" "$flag"
    done < "$flags_file"

    if "$compiler" -std=c++17 -fsyntax-only "$@" "$source"; then
        echo "ok: $source"
    else
        echo "FAILED: $source"
        status=1
    fi
done

exit $status
