#!/usr/bin/env bash
# Set-up, build the plug-in and the tool (not the tests), install the plug-in into the
# user's VST3 folder, then play the example phrase through it with two example modules and
# print what came out.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
# Only what the demo runs: the plug-in, and the kandrel tool with its host library.
bash "$root/scripts/build.sh" --target Kandrel_VST3 kandrel
cmake --build "$build" --target install-plugin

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
