# Shared settings of the project's scripts; sourced, never run.
#
# Everything a run makes that is not source lives outside the repo, under ORBELLE_CACHE:
# the Wine prefixes, the compiler cache and (later) cross-built dependencies.

ORBELLE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ORBELLE_CACHE=${ORBELLE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orbelle}
ORBELLE_ARCH=${ORBELLE_ARCH:-x86_64}
ORBELLE_BUILD_DIR=${ORBELLE_BUILD_DIR:-$ORBELLE_ROOT/build/$ORBELLE_ARCH}
export ORBELLE_ROOT ORBELLE_CACHE ORBELLE_ARCH ORBELLE_BUILD_DIR

export CCACHE_DIR=${CCACHE_DIR:-$ORBELLE_CACHE/ccache}

# The Wine side: a prefix of the project's own per architecture, never the user's.
export WINEPREFIX=$ORBELLE_CACHE/wine-$ORBELLE_ARCH
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine; a crash must end the process, not wait in the debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ "$ORBELLE_ARCH" = x86_64 ]; then
  export WINEARCH=win64
  ORBELLE_WINE=/usr/lib/wine/wine64
  [ -x "$ORBELLE_WINE" ] || ORBELLE_WINE=$(command -v wine64 || command -v wine)
else
  export WINEARCH=win32
  ORBELLE_WINE=$(command -v wine)
fi
export ORBELLE_WINE

say() { printf '[orbelle] %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

# Makes the prefix once (about 15 s); concurrent callers wait for the first.
orbelle_ensure_prefix() {
  mkdir -p "$ORBELLE_CACHE"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.orbelle-ready" ]; then
      say "making the Wine prefix $WINEPREFIX"
      rm -rf "$WINEPREFIX"
      WINEDLLOVERRIDES="mscoree,mshtml=" timeout 300 wineboot --init >/dev/null 2>&1 \
        || { say "wineboot failed"; exit 1; }
      timeout 120 wineserver -w || true
      touch "$WINEPREFIX/.orbelle-ready"
    fi
  ) 9>"$ORBELLE_CACHE/wine-$ORBELLE_ARCH.lock"
}
