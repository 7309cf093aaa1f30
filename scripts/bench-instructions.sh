#!/usr/bin/env bash
# Counts what one processBlock call costs in instructions and first-level cache misses, under
# callgrind, for the benchmark cases a filter picks: a figure that does not move with the
# machine's load, for telling a small change in the engine's cost from the noise in the
# benchmarks' times (on a shared machine those vary by 15 % from run to run).
#   bash scripts/bench-instructions.sh '^dense/2048$' [BENCHMARK PROGRAM]
# The program defaults to build/bench/kandrel_benchmarks (scripts/bench.sh builds it). Every
# processBlock call counts, the warm-up's included, so compare builds at the same filter.
# Needs valgrind (scripts/setup.sh valgrind) and python3.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
filter="${1:?usage: bench-instructions.sh FILTER [BENCHMARK PROGRAM]}"
program="${2:-$root/build/bench/kandrel_benchmarks}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

valgrind --tool=callgrind --cache-sim=yes --compress-strings=no --compress-pos=no \
    --callgrind-out-file="$out" "$program" --benchmark_filter="$filter" --benchmark_min_time=0.3 > /dev/null 2>&1

python3 - "$out" << 'EOF'
import sys

# callgrind writes each call as "cfn=<callee>", "calls=<count> <line>", then the inclusive
# cost of those calls in the order of its "events:" line.
lines = open(sys.argv[1]).read().split("\n")
events = next(line.split()[1:] for line in lines if line.startswith("events:"))
calls, cost = 0, [0] * len(events)

for i, line in enumerate(lines):
    if line.startswith("cfn=") and "KandrelAudioProcessor::processBlock(juce::AudioBuffer<float>" in line:
        calls += int(lines[i + 1].split()[0][len("calls="):])
        for k, value in enumerate(lines[i + 2].split()[1:]):
            cost[k] += int(value)

if calls == 0:
    sys.exit("no processBlock calls: check the filter")

per = dict(zip(events, (c / calls for c in cost)))
print(f"{calls} blocks; per block: {per['Ir']:,.0f} instructions, "
      f"{per.get('D1mr', 0) + per.get('D1mw', 0):,.0f} first-level data misses, "
      f"{per.get('DLmr', 0) + per.get('DLmw', 0):,.0f} last-level data misses")
EOF
