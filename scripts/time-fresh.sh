#!/usr/bin/env bash
# Times the README's two commands as a new user meets them: a fresh clone of this
# repository's checked-out commit, no compiler cache, two cores.
#   bash scripts/time-fresh.sh [FOLDER]     (default /tmp/kandrel-fresh; emptied first)
# Prints each command's time, exit status and the machine's load; their output goes to
# FOLDER.demo.log and FOLDER.test.log. The clone gets a home folder of its own, so the
# demo's install does not touch the user's ~/.vst3. Packages that are already installed are
# not fetched again, so the set-up's downloads are not in the figures.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-/tmp/kandrel-fresh}"
cores="${KANDREL_TIME_CORES:-0,1}"

rm -rf "$dir" "$dir.home"
git clone -q "$root" "$dir" || exit 1
mkdir -p "$dir.home"
export HOME="$dir.home" CCACHE_DISABLE=1
cd "$dir"
echo "$(git log --oneline -1) on cores $cores"

for command in demo test; do
    echo "load before $command: $(uptime | sed "s/.*load average: //")"
    started=$(date +%s)
    taskset -c "$cores" bash "scripts/$command.sh" > "$dir.$command.log" 2>&1
    status=$?
    echo "$command.sh: $(( $(date +%s) - started )) s, exit status $status"
done
grep -E "tests passed|tests failed" "$dir.test.log"
