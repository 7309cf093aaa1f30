#!/usr/bin/env bash
# Configures and builds into ./build (or $KANDREL_BUILD_DIR): everything, or the targets
# given (--target NAME...). Arguments of the form -DNAME=VALUE go to the configure step:
#   bash scripts/build.sh -DKANDREL_BUILD_TESTS=OFF --target kandrel
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

configure=()
args=()
for arg in "$@"; do
    case "$arg" in
        -D*) configure+=("$arg") ;;
        *) args+=("$arg") ;;
    esac
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${configure[@]}"
cmake --build "$build" -j "$jobs" "${args[@]}"
