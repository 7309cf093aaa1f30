#!/usr/bin/env bash
# Set-up, build everything with the tests and benchmarks, then every test (unit,
# real-time, differential, VST3 and LV2 host-level, tool, editor and window tests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" -DKANDREL_BUILD_TESTS=ON -DKANDREL_BUILD_BENCHMARKS=ON
ctest --test-dir "$build" --output-on-failure -j 2 "$@"
