#!/usr/bin/env bash
# Photographs the plug-in's editor, hosted over VST3 with two example modules loaded and
# switched on, on a virtual X display; writes docs/editor.png. Builds the tool first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"

if ! command -v xvfb-run > /dev/null; then
    echo "screenshot.sh needs xvfb-run (Debian/Ubuntu: apt-get install xvfb)" >&2
    exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target kandrel -j "$(nproc 2>/dev/null || echo 2)"

cd "$root"
xvfb-run -a "$build/tools/kandrel/kandrel" screenshot docs/editor.png \
    --plugin "$build/Kandrel_artefacts/Release/VST3/Kandrel.vst3" \
    --module 0=examples/modules/straight-eighths.kandrelm \
    --module 1=examples/modules/chained-groove.kandrelk
