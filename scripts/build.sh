#!/usr/bin/env bash
# Configures (once) and builds everything for ORBELLE_ARCH (default x86_64) into build/<arch>.
# Extra arguments go to the CMake configure step, e.g. -DCMAKE_BUILD_TYPE=Debug.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

werror=OFF
[ -n "${CI:-}" ] && werror=ON
# Third-party libraries cross-built from Debian sources into the cache (does nothing once built).
"$ORBELLE_ROOT/scripts/deps.sh"
mkdir -p "$CCACHE_DIR"
if [ ! -f "$ORBELLE_BUILD_DIR/build.ninja" ] || [ $# -gt 0 ] || [ -n "${CI:-}" ]; then
  cmake -S "$ORBELLE_ROOT" -B "$ORBELLE_BUILD_DIR" -G Ninja \
    -DORBELLE_ARCH="$ORBELLE_ARCH" -DORBELLE_WERROR=$werror "$@" >/dev/null
fi
cmake --build "$ORBELLE_BUILD_DIR" --parallel "$(nproc)"
