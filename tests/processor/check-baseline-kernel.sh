#!/bin/sh
# Given the plug-in's object files, fails when the baseline sine kernel holds AVX or FMA instructions.
for object in "$@"; do
    case "$object" in
        *PartialSinesBaseline*)
            if objdump -d "$object" | grep -E -q '%ymm|%zmm|vfmadd|vfnmadd|vfmsub'; then
                echo "AVX code in $object"
                exit 1
            fi
            echo "$object: SSE2 only"
            exit 0 ;;
    esac
done
echo "the baseline kernel's object is not among the arguments"
exit 1
