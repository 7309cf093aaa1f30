#!/usr/bin/env bash
# Builds the unit tests with clang's sanitizers and runs them:
#   bash scripts/sanitize.sh          AddressSanitizer + UndefinedBehaviorSanitizer (./build-asan)
#   bash scripts/sanitize.sh thread   ThreadSanitizer (./build-tsan), e.g. for module files
#                                     loaded while blocks play
# (The allocation-counting test replaces the global allocator, so it stays out of these builds.)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ "${1:-}" = "thread" ]; then
    build="$root/build-tsan"
    flags="-fsanitize=thread"
else
    build="$root/build-asan"
    flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
fi

bash "$root/scripts/setup.sh"
if ! command -v clang++-14 > /dev/null; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev
fi

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKANDREL_BUILD_TOOLS=OFF -DKANDREL_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags"
cmake --build "$build" --target kandrel_unit_tests -j "$(nproc 2>/dev/null || echo 2)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1 \
    "$build/tests/kandrel_unit_tests"
