#!/usr/bin/env bash
# Plays a long seeded session through the built bundle over VST3, checking every block
# and the process's memory:  bash scripts/soak.sh [BLOCKS] [SEED]   (default 1,000,000, 1)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    bash "$root/scripts/setup.sh"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target kandrel_soak -j "$(nproc 2>/dev/null || echo 2)"
"$build/tests/kandrel_soak" --blocks "${1:-1000000}" --seed "${2:-1}"
