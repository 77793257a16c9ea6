#!/bin/sh
# Given the plug-in's object files, fails when the baseline sine kernel holds AVX or FMA instructions,
# or when the AVX2 unit defines a function besides its entry point: the linker keeps one copy of an
# inline function defined in several units and may hand the AVX2 one to callers elsewhere.
baseline= avx2=
for object in "$@"; do
    case "$object" in
        *PartialSinesBaseline*) baseline=$object ;;
        *PartialSinesAvx2*) avx2=$object ;;
    esac
done

if [ -z "$baseline" ] || [ -z "$avx2" ]; then
    echo "the sine kernels' objects are not among the arguments"
    exit 1
fi

disassembly=$(objdump -d "$baseline") || exit 1

if echo "$disassembly" | grep -E -q '%ymm|%zmm|vfmadd|vfnmadd|vfmsub'; then
    echo "AVX code in $baseline"
    exit 1
fi
echo "$baseline: SSE2 only"

# Code with external or weak (inline, template) linkage.
symbols=$(nm --defined-only -C "$avx2") || exit 1
shared=$(echo "$symbols" | awk '$2 ~ /^[TWi]$/' | grep -v 'PartialSines::computeAvx2(')

if [ -n "$shared" ]; then
    echo "$avx2 defines functions other units could be linked to:"
    echo "$shared"
    exit 1
fi
echo "$avx2: defines only its entry point"
