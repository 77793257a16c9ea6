#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Tollvane need.
set -euo pipefail

build_packages=(
    build-essential cmake ninja-build pkg-config patch xz-utils ca-certificates
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libpng-dev libjpeg-dev zlib1g-dev libexpat1-dev fonts-dejavu-core
)
test_packages=(
    libgtest-dev libbenchmark-dev xvfb xauth x11-utils
    # Sanitizer and fuzzing gates: clang-14 for libFuzzer, ASan, UBSan and TSan, clang-22 for RTSan.
    clang-14 libclang-rt-14-dev llvm-14 lld-14 clang-22 libclang-rt-22-dev
)

packages=("${build_packages[@]}")
[ "${1:-}" = "--with-tests" ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-packages: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Ardour's headless VST3 scanner is one of the hosts the tests load the plug-in into.
if [ "${1:-}" = "--with-tests" ] && [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends ardour
fi
