#!/usr/bin/env bash
# Fails on an include that goes up or sideways between the layers docs/architecture.md
# draws: each folder below may include its own headers and those of the layers listed for
# it, nothing else (a header of its own folder named without one is fine). Run by ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# folder (longest match wins): the include folders it may use
layers=(
    "src/engine:engine"
    "src/modulefiles:engine modulefiles"
    "src/plugin:engine modulefiles notation authoring patterneditor plugin"
    "src/notation:engine modulefiles notation"
    "src/authoring:engine modulefiles notation authoring"
    "src/patterneditor:engine modulefiles notation authoring patterneditor"
    "tools/editor/audition:engine authoring audition"
    "tools/editor/window:engine modulefiles notation authoring patterneditor audition window"
    "tools/editor:engine modulefiles notation authoring patterneditor audition window"
    "tools/kandrel/search:search"
    "tools/kandrel/render:engine modulefiles render"
    "tools/kandrel/pictures:engine modulefiles notation authoring pictures"
    # The tool names parameters as the plug-in does: its IDs, and nothing else of the plug-in.
    "tools/kandrel/commands:engine modulefiles notation authoring render pictures search commands plugin/ParameterIds.h"
    "tools/host:"
)

allowed_for() {
    local file="$1" best="" best_allowed=""
    for row in "${layers[@]}"; do
        local folder="${row%%:*}"
        case "$file" in
            "$folder"/*)
                if [ ${#folder} -gt ${#best} ]; then
                    best="$folder"
                    best_allowed="${row#*:}"
                fi
                ;;
        esac
    done
    [ -n "$best" ] || return 1
    echo "$best_allowed"
}

failures=0
cd "$root"
while IFS= read -r file; do
    case "$file" in */tests/*) continue ;; esac
    allowed="$(allowed_for "$file")" || continue

    while IFS= read -r included; do
        [ -n "$included" ] || continue
        case "$included" in */*) ;; *) continue ;; esac

        ok=false
        for entry in $allowed; do
            case "$entry" in
                */*) [ "$included" = "$entry" ] && ok=true ;;
                *) [ "${included%%/*}" = "$entry" ] && ok=true ;;
            esac
        done

        if [ "$ok" = false ]; then
            echo "check-layers: $file includes \"$included\", outside its layers ($allowed)" >&2
            failures=$((failures + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find src tools -name '*.h' -o -name '*.cpp' | sort)

if [ "$failures" -gt 0 ]; then
    echo "check-layers: $failures include(s) go up or sideways" >&2
    exit 1
fi

echo "check-layers: every include stays within its layers"
