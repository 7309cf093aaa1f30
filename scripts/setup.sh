#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Kandrel
# (with the argument "packaging", also what making and checking the packages needs; with
# "valgrind", valgrind for scripts/valgrind-midi.sh; with "lv2", the LV2 vocabularies'
# data and the tools that check an LV2 bundle against it, for scripts/check-lv2.sh; with
# "daw", Ardour, whose headless ardour7-lua plays both bundles in scripts/daw-test.sh, and
# the Python that builds its sessions).
# Idempotent and non-interactive; does nothing when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool
    fonts-dejavu-core
    # The LV2 vocabularies' data, which LV2 hosts read a plug-in's class from: without it
    # the host tests see the LV2 bundle as a plain plug-in.
    lv2-dev
)

if [ "${1:-}" = "packaging" ]; then
    packages+=(dpkg-dev help2man lintian man-db desktop-file-utils shared-mime-info)
fi

if [ "${1:-}" = "valgrind" ]; then
    packages+=(valgrind)
fi

if [ "${1:-}" = "lv2" ]; then
    packages+=(sordi lilv-utils lv2-dev)
fi

if [ "${1:-}" = "daw" ]; then
    packages+=(ardour python3)
fi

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
