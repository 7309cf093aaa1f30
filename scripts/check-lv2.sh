#!/usr/bin/env bash
# Checks the built LV2 bundle as LV2 developers do: its Turtle validates against the LV2
# vocabularies' own data (sord_validate, with the vocabulary bundles of lv2-dev), and
# lilv (lv2ls, lv2info) finds the plug-in under its URI, of the MIDI plug-in class, with a MIDI
# input and a MIDI output.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_BUILD_DIR:-$root/build}"

fail() {
    echo "check-lv2: $*" >&2
    exit 1
}

bash "$root/scripts/setup.sh" lv2
bash "$root/scripts/build.sh" --target Kandrel_LV2

bundle="$build/Kandrel_artefacts/Release/LV2/Kandrel.lv2"
uri="$(sed -n 's/^KANDREL_LV2_URI:INTERNAL=//p' "$build/CMakeCache.txt")"
[ -d "$bundle" ] || fail "no bundle at $bundle"
[ -n "$uri" ] || fail "no KANDREL_LV2_URI in $build/CMakeCache.txt"

echo "== sord_validate $bundle"
# The vocabularies only: an installed Kandrel.lv2 would be checked instead of this one.
specs=()
for ttl in /usr/lib/lv2/*.lv2/*.ttl; do
    case "$ttl" in /usr/lib/lv2/Kandrel.lv2/*) ;; *) specs+=("$ttl") ;; esac
done
validation="$(sord_validate "${specs[@]}" "$bundle"/*.ttl 2>&1)" || true
echo "$validation" | tail -n 1
echo "$validation" | grep -q "^Found 0 errors" || { echo "$validation"; fail "sord_validate found errors"; }
if echo "$validation" | grep -q "^warning"; then
    echo "$validation"
    fail "sord_validate gave warnings"
fi

echo
echo "== lv2ls"
LV2_PATH="$(dirname "$bundle")" lv2ls | tee lv2ls.txt.$$
grep -qx "$uri" lv2ls.txt.$$ || { rm -f lv2ls.txt.$$; fail "lv2ls does not list $uri"; }
rm -f lv2ls.txt.$$

echo
echo "== lv2info $uri"
info="$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")"
echo "$info" | sed -n '1,12p'
# Hosts list it among MIDI plug-ins: the class as lilv names it with the LV2 core's class
# list beside the bundle (and nothing else that could shadow it).
classes="$(mktemp -d)"
ln -s /usr/lib/lv2/core.lv2 "$bundle" "$classes/"
class="$(LV2_PATH="$classes" lv2info "$uri" | sed -n 's/^[[:space:]]*Class:[[:space:]]*//p' | awk 'NR == 1')"
rm -rf "$classes"
echo "class: $class"
[ "$class" = "MIDI Plugin" ] || fail "lv2info gives the class \"$class\", not the MIDI plug-in class"
# The atom ports as lilv reads them: one a port block per paragraph of lv2info's output.
ports="$(echo "$info" | awk 'BEGIN { RS = ""; ORS = "\n\n" } /AtomPort/')"
echo "$ports"
[ "$(echo "$ports" | grep -c "AtomPort")" = 2 ] || fail "expected two atom ports"
echo "$ports" | grep -q "InputPort" || fail "no atom input port"
echo "$ports" | grep -q "OutputPort" || fail "no atom output port"
midi="$(sordi -i turtle -o ntriples "$bundle/dsp.ttl" "file://$bundle/dsp.ttl" 2>/dev/null \
    | grep -c "<http://lv2plug.in/ns/ext/atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>")"
[ "$midi" = 2 ] || fail "expected both atom ports to carry MIDI, found $midi"
echo "both atom ports carry midi:MidiEvent"

# The internal loadSaveState switch is hidden from hosts: neither writable nor readable.
hidden="$(sordi -i turtle -o ntriples "$bundle/dsp.ttl" "file://$bundle/dsp.ttl" 2>/dev/null \
    | grep -c "<http://lv2plug.in/ns/ext/patch#\(writable\|readable\)> <$uri:loadSaveState>" || true)"
[ "$hidden" = 0 ] || fail "loadSaveState is offered to hosts"
echo "loadSaveState is hidden from hosts"

echo
echo "LV2 checks passed: $uri"
