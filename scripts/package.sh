#!/usr/bin/env bash
# Builds the Debian package trivex_VERSION-1_ARCH.deb in packages/ and checks it with lintian.
# The build folder (default build-deb) holds only the programs, compiled with Debian's
# hardening flags; its libraries' dependencies are computed by dpkg-shlibdeps.
#   scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${1:-build-deb}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIVEX_TESTS=OFF -DTRIVEX_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
OUT=$PWD/packages
mkdir -p "$OUT"
(cd "$BUILD" && cpack -G DEB -B "$OUT" >/dev/null)
rm -rf packages/_CPack_Packages
deb=$(ls -t packages/trivex_*.deb | head -1)
echo "$deb"
# Errors fail the build; warnings are listed.
lintian --info --fail-on error "$deb"
