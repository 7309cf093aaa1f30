#!/usr/bin/env bash
# Builds the packages and checks them as a user meets them: lintian finds no error and no
# warning, the tarball holds the package's files, the .deb installs, the installed kandrel
# finds the installed plug-in by itself and renders the demo from the installed example
# modules exactly as the build does, the installed LV2 bundle loads and renders it the same, the manual page renders,
# the pattern editor's desktop entry validates, its file types reach the MIME database and
# the installed editor draws an installed example, and removal leaves nothing behind.
# Installs and removes the package, so it runs as root (or with sudo).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_PACKAGE_DIR:-$root/build-package}"
start=$SECONDS

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

fail() {
    echo "check-package: $*" >&2
    exit 1
}

if dpkg-query -W -f='${Status}' kandrel 2>/dev/null | grep -q "install ok installed"; then
    fail "the kandrel package is already installed; remove it first (dpkg -r kandrel)"
fi
[ -e /usr/lib/vst3/Kandrel.vst3 ] && fail "/usr/lib/vst3/Kandrel.vst3 exists outside the package; it would hide what the package installs"
[ -e /usr/lib/lv2/Kandrel.lv2 ] && fail "/usr/lib/lv2/Kandrel.lv2 exists outside the package; it would be in the package's way"

bash "$root/scripts/package.sh"
deb="$(echo "$build"/packages/Kandrel-*-Linux-*.deb)"
tarball="$(echo "$build"/packages/Kandrel-*-Linux-*.tar.gz)"
[ -f "$deb" ] && [ -f "$tarball" ] || fail "expected one .deb and one .tar.gz in $build/packages"

echo
echo "== lintian $(basename "$deb")"
# Warnings fail too: a warning worth keeping is to be suppressed here by name, with its
# reason. Informational and pedantic tags are shown, not failed.
lintian --fail-on error,warning -EIL +pedantic "$deb"

echo
echo "== desktop-file-validate"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/kandrel-editor.desktop > "$build/packages/kandrel-editor.desktop" \
    || fail "the package has no usr/share/applications/kandrel-editor.desktop"
desktop-file-validate "$build/packages/kandrel-editor.desktop" || fail "the desktop entry does not validate"
rm "$build/packages/kandrel-editor.desktop"

echo
echo "== the tarball holds what the package installs"
diff <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./usr/||' -e '/\/$/d' -e '/^$/d' | sort) \
     <(tar -tzf "$tarball" | sed -e 's|^[^/]*/||' -e '/\/$/d' -e '/^$/d' | sort) \
    || fail "the tarball and the package differ"

work="$(mktemp -d)"
installed=false
before="$(ls -A /usr/lib/vst3 2>/dev/null || true)"
before_lv2="$(ls -A /usr/lib/lv2 2>/dev/null || true)"
cleanup() {
    if $installed; then "${sudo_cmd[@]}" dpkg -r kandrel > /dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

echo
echo "== dpkg -i"
"${sudo_cmd[@]}" dpkg -i "$deb"
installed=true
[ "$(command -v kandrel)" = /usr/bin/kandrel ] || fail "kandrel is not /usr/bin/kandrel"

# From outside the tree, with a HOME of its own, so that neither a build's bundle nor the
# user's ~/.vst3 can stand in for the installed one.
mkdir -p "$work/home"
cd "$work"

echo
echo "== kandrel info"
HOME="$work/home" kandrel info | tee info.txt
grep -qx "bundle: /usr/lib/vst3/Kandrel.vst3" info.txt || fail "kandrel info did not load /usr/lib/vst3/Kandrel.vst3"

echo
echo "== the demo, rendered with the installed tool and examples"
examples=/usr/share/kandrel
demo=(--module "0=$examples/modules/straight-eighths.kandrelm" --module "1=$examples/modules/chained-groove.kandrelk" --mode 2)
HOME="$work/home" kandrel render "${demo[@]}" "$examples/phrases/demo.mid" -o installed.mid
"$build/tools/kandrel/kandrel" render --plugin "$build/Kandrel_artefacts/Release/VST3/Kandrel.vst3" \
    "${demo[@]}" "$examples/phrases/demo.mid" -o built.mid > /dev/null
cmp installed.mid built.mid || fail "the installed plug-in renders the demo differently from the build"
echo "installed.mid ($(stat -c %s installed.mid) bytes) is the build's render"

echo
echo "== the demo through the installed LV2 bundle"
HOME="$work/home" kandrel info --plugin /usr/lib/lv2/Kandrel.lv2 > info-lv2.txt
grep -qx "bundle: /usr/lib/lv2/Kandrel.lv2" info-lv2.txt || fail "kandrel info did not load /usr/lib/lv2/Kandrel.lv2"
HOME="$work/home" kandrel render --plugin /usr/lib/lv2/Kandrel.lv2 "${demo[@]}" "$examples/phrases/demo.mid" -o installed-lv2.mid
cmp installed-lv2.mid installed.mid || fail "the installed LV2 bundle renders the demo differently from the VST3 one"
echo "installed-lv2.mid is the VST3 render"

echo
echo "== the pattern editor"
[ "$(command -v kandrel-editor)" = /usr/bin/kandrel-editor ] || fail "kandrel-editor is not /usr/bin/kandrel-editor"
desktop=/usr/share/applications/kandrel-editor.desktop
mime=/usr/share/mime/packages/kandrel.xml
icon=/usr/share/icons/hicolor/scalable/apps/kandrel-editor.svg
for path in "$desktop" "$mime" "$icon"; do
    [ -s "$path" ] || fail "$path is not installed"
done
MANWIDTH=80 man --warnings kandrel-editor 2> man-editor-warnings.txt | grep -q -- "--screenshot" \
    || { cat man-editor-warnings.txt; fail "man kandrel-editor lacks the options"; }
[ ! -s man-editor-warnings.txt ] || { cat man-editor-warnings.txt; fail "man kandrel-editor gave warnings"; }
grep -qx "Icon=kandrel-editor" "$desktop" || fail "the desktop entry names another icon"
# Each extension the plug-in loads has a type in a MIME database built from the installed
# XML alone, and the desktop entry opens that type.
mkdir -p "$work/mime/packages"
cp "$mime" "$work/mime/packages/"
update-mime-database "$work/mime"
for extension in kandrelk kandrelm; do
    type="$(grep "^[0-9]*:[^:]*:\*\.$extension$" "$work/mime/globs2" | cut -d: -f2)"
    [ -n "$type" ] || fail "the MIME database has no type for *.$extension"
    grep -q "^MimeType=\(.*;\)\?$type;" "$desktop" || fail "the desktop entry does not open $type (*.$extension)"
done
echo "MIME types: $(cut -d: -f2 "$work/mime/globs2" | grep kandrel | sort -u | tr '\n' ' ')"
if command -v xvfb-run > /dev/null; then
    HOME="$work/home" xvfb-run -a kandrel-editor --screenshot editor.png "$examples/modules/chained-groove.kandrelk"
    [ "$(head -c 8 editor.png | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "kandrel-editor --screenshot wrote no PNG"
    echo "editor.png ($(stat -c %s editor.png) bytes) drawn by the installed editor"
else
    echo "xvfb-run is missing: the installed editor's screenshot is not checked"
fi

echo
echo "== man kandrel"
MANWIDTH=80 man --warnings kandrel 2> man-warnings.txt > man.txt
[ ! -s man-warnings.txt ] || { cat man-warnings.txt; fail "man kandrel gave warnings"; }
grep -q "render" man.txt && grep -q "Kandrel.vst3" man.txt || fail "the manual page lacks the commands"
head -n 12 man.txt

echo
echo "== dpkg -r"
"${sudo_cmd[@]}" dpkg -r kandrel
installed=false
for path in /usr/lib/vst3/Kandrel.vst3 /usr/lib/lv2/Kandrel.lv2 /usr/bin/kandrel /usr/share/kandrel /usr/share/doc/kandrel \
    /usr/share/man/man1/kandrel.1.gz /usr/bin/kandrel-editor /usr/share/applications/kandrel-editor.desktop \
    /usr/share/mime/packages/kandrel.xml /usr/share/icons/hicolor/scalable/apps/kandrel-editor.svg /usr/share/man/man1/kandrel-editor.1.gz; do
    [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done
after="$(ls -A /usr/lib/vst3 2>/dev/null || true)"
[ "$after" = "$before" ] || fail "/usr/lib/vst3 holds \"$after\" after dpkg -r, \"$before\" before dpkg -i"
after_lv2="$(ls -A /usr/lib/lv2 2>/dev/null || true)"
[ "$after_lv2" = "$before_lv2" ] || fail "/usr/lib/lv2 holds \"$after_lv2\" after dpkg -r, \"$before_lv2\" before dpkg -i"

echo
echo "Package checks passed in $((SECONDS - start)) s: $(basename "$deb") ($(stat -c %s "$deb") bytes), $(basename "$tarball") ($(stat -c %s "$tarball") bytes)"
