#!/usr/bin/env bash
# Builds the tests with clang's sanitizers and runs them:
#   bash scripts/sanitize.sh          unit and real-time tests under AddressSanitizer +
#                                     UndefinedBehaviorSanitizer (./build-asan)
#   bash scripts/sanitize.sh thread   the tests that load and restore on other threads
#                                     while blocks play, under ThreadSanitizer (./build-tsan)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-address}"
build="$(bash "$root/scripts/configure-sanitized.sh" "$mode")"
jobs="$(nproc 2>/dev/null || echo 2)"

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1

if [ "$mode" = "thread" ]; then
    cmake --build "$build" --target kandrel_unit_tests -j "$jobs"
    "$build/tests/kandrel_unit_tests" --gtest_filter='Concurrency*'
else
    cmake --build "$build" --target kandrel_unit_tests kandrel_realtime_tests -j "$jobs"
    "$build/tests/kandrel_unit_tests"
    "$build/tests/kandrel_realtime_tests"
fi
