#!/usr/bin/env bash
# Runs one Windows program under the project's Wine prefix, bounded in time.
# CMake's CMAKE_CROSSCOMPILING_EMULATOR: ctest calls it with the .exe and its arguments.
# Normally started inside scripts/wine-session.sh, which keeps the wineserver and the display.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[ -f "$WINEPREFIX/.orbelle-ready" ] || orbelle_ensure_prefix || exit 1
exec timeout --kill-after=10 "${ORBELLE_WINE_TIMEOUT:-600}" "$ORBELLE_WINE" "$@"
