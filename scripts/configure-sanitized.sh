#!/usr/bin/env bash
# Configures a clang build with sanitizers (installing clang 14 when it is missing):
#   bash scripts/configure-sanitized.sh address   ./build-asan: AddressSanitizer + UndefinedBehaviorSanitizer,
#                                                  with libFuzzer's coverage so the fuzz targets build there too
#   bash scripts/configure-sanitized.sh thread    ./build-tsan: ThreadSanitizer
# Only test and fuzz executables are built from these trees, never the plug-in bundle.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

case "${1:-address}" in
    address)
        build="$root/build-asan"
        flags="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
        fuzzers=ON
        ;;
    thread)
        build="$root/build-tsan"
        flags="-fsanitize=thread"
        fuzzers=OFF
        ;;
    *)
        echo "usage: configure-sanitized.sh [address|thread]" >&2
        exit 2
        ;;
esac

bash "$root/scripts/setup.sh" > /dev/null
if ! command -v clang++-14 > /dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev > /dev/null
fi

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKANDREL_BUILD_TOOLS=OFF -DKANDREL_BUILD_BENCHMARKS=OFF -DKANDREL_BUILD_FUZZERS="$fuzzers" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" > /dev/null
echo "$build"
