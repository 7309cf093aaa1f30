#!/usr/bin/env bash
# Builds one libFuzzer target (AddressSanitizer + UndefinedBehaviorSanitizer) and runs it:
#   bash scripts/fuzz.sh state|module|session [SECONDS]     (default 60 seconds)
# Starts from the seed corpus in tests/fuzz/corpus/TARGET and keeps what it finds in
# build-asan/fuzz/TARGET; a crashing input lands in build-asan/fuzz/ as crash-* etc.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-}"
seconds="${2:-60}"

case "$target" in
    state | module | session) ;;
    *)
        echo "usage: fuzz.sh state|module|session [SECONDS]" >&2
        exit 2
        ;;
esac

build="$(bash "$root/scripts/configure-sanitized.sh" address)"
cmake --build "$build" --target "kandrel_fuzz_$target" -j "$(nproc 2>/dev/null || echo 2)"

work="$build/fuzz/$target"
mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
"$build/tests/kandrel_fuzz_$target" "$work" "$root/tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/$target-"
