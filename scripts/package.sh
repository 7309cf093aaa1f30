#!/usr/bin/env bash
# Builds the Debian package and the tarball (Kandrel-VERSION-Linux-ARCH.deb and .tar.gz) in
# a build of their own without tests, ./build-package (or $KANDREL_PACKAGE_DIR); the packages
# land in its packages/ folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KANDREL_PACKAGE_DIR:-$root/build-package}"
jobs="$(nproc 2>/dev/null || echo 2)"

bash "$root/scripts/setup.sh" packaging
# Linked with every symbol bound at load time (with read-only relocations, Debian's
# default): a linker flag only, so the objects stay those of the test build.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DKANDREL_BUILD_TESTS=OFF -DKANDREL_BUILD_BENCHMARKS=OFF \
    -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,now" -DCMAKE_MODULE_LINKER_FLAGS="-Wl,-z,now"
cmake --build "$build" -j "$jobs"

rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -B "$build/packages"
rm -rf "$build/packages/_CPack_Packages"
ls -l "$build/packages"
