#!/usr/bin/env bash
# Makes every module file in examples/modules/ from its pattern in examples/patterns/, a
# picture of each under docs/modules/, and docs/modules.md listing them all.
# With --check it makes them in a temporary folder instead and fails when the committed
# module files or the list differ from what it made (the pictures depend on the fonts of
# the machine, so they are not compared).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"
kandrel="${KANDREL_TOOL:-$build/tools/kandrel/kandrel}"

check=false
if [[ "${1:-}" == "--check" ]]; then
    check=true
fi

if [[ ! -x "$kandrel" ]]; then
    echo "make-examples: no kandrel tool at $kandrel (build it: cmake --build build --target kandrel)" >&2
    exit 1
fi

if $check; then
    out="$(mktemp -d)"
    trap 'rm -rf "$out"' EXIT
    modules="$out/modules"
    docs="$out/docs"
else
    modules="$root/examples/modules"
    docs="$root/docs"
fi

mkdir -p "$modules" "$docs/modules"
list="$docs/modules.md"
{
    echo "# The example modules"
    echo
    echo "Every module in \`examples/modules/\` is made from the pattern of the same name in"
    echo "\`examples/patterns/\` by \`scripts/make-examples.sh\`; edit the pattern and run the script"
    echo "again. The notation is described in [tools/kandrel/PATTERNS.md](../tools/kandrel/PATTERNS.md)."
    echo "In the pictures each row is a rhythm (a layer of a grid module) laid out on the module's"
    echo "cycle: darker cells are louder, the blue bar under a cell is how long its note sounds,"
    echo "an arrow marks a note held until the next one, and hollow cells are steps outside the"
    echo "played selection. Every module plays from the note you play: a step that moves it by"
    echo "semitones or octaves shows the interval in its cell (+4 a major third up, -12 an octave"
    echo "down); an empty cell plays your note itself."
} > "$list"

for pattern in $(cd "$root/examples/patterns" && LC_ALL=C ls *.txt); do
    name="${pattern%.txt}"
    source="$root/examples/patterns/$pattern"

    if [[ "$(grep -v '^\s*#' "$source" | grep -v '^\s*$' | head -n 1 | tr -d '[:space:]')" == "grid" ]]; then
        module="$name.kandrelm"
        kind="grid"
    else
        module="$name.kandrelk"
        kind="detailed"
    fi

    "$kandrel" make "$source" -o "$modules/$module" > /dev/null

    if ! $check; then
        "$kandrel" inspect "$modules/$module" --picture "$docs/modules/$name.png" > /dev/null
    fi

    description="$(sed -n 's/^name //p' "$source")"
    title="${description%%:*}"
    use="${description#*: }"
    {
        echo
        echo "## $title"
        echo
        echo "\`examples/modules/$module\` ($kind): $use"
        echo
        echo "![$title](modules/$name.png)"
    } >> "$list"
done

if $check; then
    status=0

    for made in "$modules"/*; do
        if ! cmp -s "$made" "$root/examples/modules/$(basename "$made")"; then
            echo "make-examples: examples/modules/$(basename "$made") differs from what its pattern makes" >&2
            status=1
        fi
    done

    for committed in "$root"/examples/modules/*.kandrel[km]; do
        if [[ ! -e "$modules/$(basename "$committed")" ]]; then
            echo "make-examples: examples/modules/$(basename "$committed") has no pattern in examples/patterns/" >&2
            status=1
        fi
    done

    if ! cmp -s "$list" "$root/docs/modules.md"; then
        echo "make-examples: docs/modules.md differs from what the script writes" >&2
        status=1
    fi

    if [[ $status -eq 0 ]]; then
        echo "make-examples: the committed modules and docs/modules.md are what the patterns make"
    fi

    exit $status
fi

echo "Made $(ls "$modules" | wc -l) modules in examples/modules/ and their pictures in docs/modules/"
