#!/usr/bin/env bash
# Builds the Tollvane VST3 plug-in (Release) from nothing on Debian 12, as root:
# installs the build packages, fetches JUCE 8.0.6, configures and builds the bundle.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-packages.sh
bash scripts/fetch-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target Tollvane_VST3

echo
echo "Built: $root/build/Tollvane_artefacts/Release/VST3/Tollvane.vst3"
echo "Install for a host: mkdir -p ~/.vst3 && cp -r build/Tollvane_artefacts/Release/VST3/Tollvane.vst3 ~/.vst3/"
