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
    # The engine's sources are checked to compile for 64-bit ARM, where the x86 sine kernels are left out.
    g++-aarch64-linux-gnu
)

# Another apt-get or dpkg (an unattended upgrade, a second set-up) may hold the package manager's locks;
# wait for it instead of failing. apt-get update ignores DPkg::Lock::Timeout for its lists lock, so it is
# retried as well.
lock_timeout=900
apt_update() {
    local attempt
    for attempt in $(seq 1 60); do
        apt-get -o DPkg::Lock::Timeout="$lock_timeout" update -qq && return 0
        echo "install-packages: apt-get update failed (attempt $attempt; the package lists may be locked)," \
             "trying again in 15 s" >&2
        sleep 15
    done
    echo "install-packages: apt-get update kept failing" >&2
    return 1
}
apt_install() {
    apt-get -o DPkg::Lock::Timeout="$lock_timeout" install -y -qq --no-install-recommends "$@"
}

packages=("${build_packages[@]}")
[ "${1:-}" = "--with-tests" ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "install-packages: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_update
    apt_install "${missing[@]}"
fi

# Ardour's headless VST3 scanner is one of the hosts the tests load the plug-in into.
if [ "${1:-}" = "--with-tests" ] && [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt_update
    apt_install ardour
fi
