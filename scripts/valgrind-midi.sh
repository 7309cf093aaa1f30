#!/usr/bin/env bash
# Runs the tool's MIDI-reading tests with the tool under valgrind: import and render on
# every malformed MIDI file they must refuse, on a well-formed one, and on the example clip
# and phrase. A memory error that valgrind finds fails the run:  bash scripts/valgrind-midi.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" valgrind

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target kandrel_tool_tests -j "$(nproc 2>/dev/null || echo 2)"

# A refused file ends the tool with status 1, so valgrind's errors get a status of their
# own, which the tests' expected statuses never match.
export KANDREL_TOOL_WRAPPER="valgrind --quiet --error-exitcode=97 --track-origins=yes"
"$build/tools/kandrel/tests/kandrel_tool_tests" --gtest_filter='*MidiFileRefusal*:*WellFormedFile*:*ExampleClipAndPhrase*'
