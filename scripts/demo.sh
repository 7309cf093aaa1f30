#!/usr/bin/env bash
# Set-up, build the plug-in's VST3 bundle and the tool (nothing else), install the bundle
# into the user's VST3 folder, then play the example phrase through it with two example
# modules and print what came out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh" demo
# A new build folder leaves the tests and benchmarks out, whose packages the demo does not
# install (scripts/test.sh turns them on); one that exists keeps its settings.
configure=()
if [ ! -f "$build/CMakeCache.txt" ]; then
    configure=(-DKANDREL_BUILD_TESTS=OFF -DKANDREL_BUILD_BENCHMARKS=OFF)
fi
# Only what the demo runs: the kandrel tool with its host library, and the VST3 bundle it
# renders through.
bash "$root/scripts/build.sh" "${configure[@]}" --target kandrel
cmake --build "$build" --target install-vst3

cd "$root"
mkdir -p out
"$build/tools/kandrel/kandrel" info --plugin "$build/Kandrel_artefacts/Release/VST3/Kandrel.vst3"
echo
"$build/tools/kandrel/kandrel" render \
    --plugin "$build/Kandrel_artefacts/Release/VST3/Kandrel.vst3" \
    --module 0=examples/modules/straight-eighths.kandrelm \
    --module 1=examples/modules/chained-groove.kandrelk \
    --mode 2 \
    examples/phrases/demo.mid -o out/demo.mid --piano-roll out/demo.png
echo
echo "Wrote out/demo.mid and out/demo.png"
