#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them once: the console output, then one table of
# time per block, share of the real-time budget and events per block, a second table of the
# restore of four full modules and one module file's load against their budgets, and the
# memory that one processor instance takes; then the idle, typical and dense cases again
# through the built VST3 bundle, timed in the plug-in's own process() call; then the pattern
# editor's window work as a share of a 60 Hz frame. Each benchmark runs three times and the tables
# give the medians; arguments replace that and go to the benchmark program, for example
# --benchmark_filter=dense.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKANDREL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target kandrel_benchmarks kandrel_vst3_benchmarks kandrel_editor_benchmarks -j "$jobs"

if [ "$#" -eq 0 ]; then
    set -- --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
fi

"$build/bench/kandrel_benchmarks" "$@"
# The same block cases through the VST3 bundle, loaded as a host loads it.
"$build/bench/kandrel_vst3_benchmarks" "$@"
# The pattern editor's window work: it paints into an image, so it needs no display.
"$build/bench/kandrel_editor_benchmarks" "$@"
