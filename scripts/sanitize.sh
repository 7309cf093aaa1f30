#!/usr/bin/env bash
# Builds the unit tests with clang's AddressSanitizer and UndefinedBehaviorSanitizer
# into ./build-asan and runs them. (The allocation-counting test replaces the global
# allocator, so it stays out of this build.)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-asan"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

bash "$root/scripts/setup.sh"
command -v clang++-14 > /dev/null || { echo "clang++-14 is needed (apt-get install clang-14)"; exit 1; }

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKANDREL_BUILD_TOOLS=OFF -DKANDREL_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags"
cmake --build "$build" --target kandrel_unit_tests -j "$(nproc 2>/dev/null || echo 2)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$build/tests/kandrel_unit_tests"
