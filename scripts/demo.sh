#!/usr/bin/env bash
# Set-up, build, install the plug-in into the user's VST3 folder, then load it once
# through the VST3 test host and print what the host sees.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cmake --build "$build" --target install-plugin
"$build/tools/kandrel/kandrel" info
