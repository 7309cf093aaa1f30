#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for the command at hand:
#   bash scripts/setup.sh demo        building and running the plug-in, the tool and the
#                                     pattern editor (scripts/demo.sh)
#   bash scripts/setup.sh             that, and what the tests need: GoogleTest, Google
#                                     Benchmark, Xvfb and xdotool, the LV2 vocabularies' data
#                                     (scripts/test.sh)
# and with one of these arguments, the test set and: "packaging", what making and checking
# the packages needs; "valgrind", valgrind for scripts/valgrind-midi.sh; "lv2", the tools
# that check an LV2 bundle against the vocabularies, for scripts/check-lv2.sh; "daw",
# Ardour, whose headless ardour7-lua plays both bundles in scripts/daw-test.sh, and the
# Python that builds its sessions.
# Idempotent and non-interactive; does nothing when everything is already there.
set -euo pipefail

group="${1:-test}"

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source
    # The piano roll's and the windows' lettering.
    fonts-dejavu-core
)

if [ "$group" != "demo" ]; then
    packages+=(
        libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xauth xdotool
        # The LV2 vocabularies' data, which LV2 hosts read a plug-in's class from: without
        # it the host tests see the LV2 bundle as a plain plug-in.
        lv2-dev
    )
fi

case "$group" in
    demo | test) ;;
    packaging) packages+=(dpkg-dev help2man lintian man-db desktop-file-utils shared-mime-info) ;;
    valgrind) packages+=(valgrind) ;;
    lv2) packages+=(sordi lilv-utils) ;;
    daw) packages+=(ardour python3) ;;
    *)
        echo "usage: setup.sh [demo|packaging|valgrind|lv2|daw]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
