#!/usr/bin/env bash
# Plays both built bundles inside Ardour 7 (headless) and fails unless each plays what the
# plug-in's own offline render plays and Ardour keeps its state byte for byte
# (tests/daw/README.md):  bash scripts/daw-test.sh [BUILD_DIR]   (default ./build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-${KANDREL_BUILD_DIR:-$root/build}}")"

fail() {
    echo "daw-test: $*; bash scripts/setup.sh daw installs it" >&2
    exit 1
}

command -v ardour7-lua >/dev/null || fail "Ardour is not installed (no ardour7-lua)"
command -v python3 >/dev/null || fail "python3 is not installed"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target Kandrel_VST3 Kandrel_LV2 kandrel -j "$(nproc 2>/dev/null || echo 2)"

python3 "$root/tests/daw/daw_test.py" --build "$build" --work "$build/daw-test"
