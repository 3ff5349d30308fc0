#!/usr/bin/env bash
# Cross-builds the third-party libraries that the suite links, from Debian source packages, with the
# project's own mingw toolchain, into a cache outside the repo:
#   $ORBELLE_DEPS_DIR/<name>-<upstream version>-<arch>/{include,lib}   (default $ORBELLE_CACHE/deps)
# cmake/Dependencies.cmake finds them there and offers them as imported targets (orbelle::<name>).
#
# Only the upstream orig tarball of a source package is needed: some source packages are served
# without their .dsc or Debian patch tarball, so apt's exit status says nothing; the tarball's
# presence is what counts. The deb-src entries (bookworm and trixie) are added once, on the
# machine's own Debian mirror as its sources name it.
#
# Idempotent: a library whose folder carries its completion stamp is neither fetched nor built
# again, so a second run does nothing. Concurrent runs wait for each other (one lock per cache).
# Called by scripts/build.sh before CMake configures.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ORBELLE_DEPS_DIR=${ORBELLE_DEPS_DIR:-$ORBELLE_CACHE/deps}
export ORBELLE_DEPS_DIR
triple=$ORBELLE_ARCH-w64-mingw32
cxx=$triple-g++-posix
cc=$triple-gcc-posix
ar=$triple-ar

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo

# The mirror that the machine's own Debian entries use (first "URIs:" of a deb822 stanza, or the
# first "deb" line of a one-line list).
debian_mirror() {
  local f uri
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -qi '^Suites:.*bookworm' "$f" || continue
    uri=$(awk 'tolower($1)=="uris:" {print $2; exit}' "$f")
    [ -n "$uri" ] && { echo "$uri"; return; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk '$1=="deb" && /bookworm/ { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' "$f")
    [ -n "$uri" ] && { echo "$uri"; return; }
  done
}

sources_ready=
ensure_source_entries() {
  [ -n "$sources_ready" ] && return
  local list=/etc/apt/sources.list.d/orbelle-deb-src.sources mirror
  if [ ! -f "$list" ]; then
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || die "no Debian mirror found in the apt sources"
    say "adding deb-src entries (bookworm, trixie) on $mirror"
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$mirror" | $sudo tee "$list" >/dev/null
    $sudo apt-get update -qq || say "apt-get update reported errors"
  fi
  sources_ready=1
}

# fetch_orig PACKAGE SUITE UPSTREAM_VERSION: prints the path of the package's upstream orig
# tarball, downloading it into $ORBELLE_DEPS_DIR/src when it is not there yet.
fetch_orig() {
  local package=$1 suite=$2 version=$3 src=$ORBELLE_DEPS_DIR/src tarball
  mkdir -p "$src"
  tarball=$(ls "$src/${package}_${version}"*.orig.tar.* 2>/dev/null | head -n1 || true)
  if [ -z "$tarball" ]; then
    ensure_source_entries
    say "fetching the $package $version source ($suite)"
    (cd "$src" && apt-get source --download-only -qq "$package/$suite" >/dev/null 2>&1) || true
    # The .dsc and patch tarball may be missing (not served); they are not used.
    rm -f "$src/${package}_"*.dsc "$src/${package}_"*.debian.tar.*
    tarball=$(ls "$src/${package}_${version}"*.orig.tar.* 2>/dev/null | head -n1 || true)
    [ -n "$tarball" ] || die "the $package $version orig tarball could not be fetched from $suite"
  fi
  echo "$tarball"
}

# start_build NAME VERSION PACKAGE SUITE: sets `out` (the build's folder in the cache) and, unless
# that build is complete, fetches and unpacks the package's source into a fresh folder `work`,
# empties `out` and answers 0; answers 1 when there is nothing to do.
start_build() {
  local tarball
  out=$ORBELLE_DEPS_DIR/$1-$2-$ORBELLE_ARCH
  [ -f "$out/.complete" ] && return 1
  tarball=$(fetch_orig "$3" "$4" "$2")
  work=$(mktemp -d)
  tar -xf "$tarball" -C "$work" --strip-components=1
  say "building $3 $2 for $ORBELLE_ARCH"
  rm -rf "$out"
  mkdir -p "$out/lib" "$out/include"
  return 0
}

# finish_build LICENSE_FILE: copies the license next to the build, removes the work folder and
# marks the build complete.
finish_build() {
  cp "$work/$1" "$out/"
  rm -rf "$work"
  touch "$out/.complete"
}

# rubberband: the real-time time stretcher, built as its one-file form with its own FFT and
# resampler.
build_rubberband() {
  local version=3.3.0
  start_build rubberband "$version" rubberband trixie || return 0
  mkdir -p "$out/include/rubberband"
  "$cxx" -std=c++17 -O2 -c "$work/single/RubberBandSingle.cpp" -o "$work/RubberBandSingle.o"
  "$ar" rcs "$out/lib/librubberband.a" "$work/RubberBandSingle.o"
  cp "$work/rubberband/RubberBandStretcher.h" "$work/rubberband/rubberband-c.h" "$out/include/rubberband/"
  finish_build COPYING
}

# libsamplerate: the sample-rate converters (the engine's linear converter among them).
build_samplerate() {
  local version=0.2.2 f
  start_build samplerate "$version" libsamplerate bookworm || return 0
  printf '#define PACKAGE "libsamplerate"\n#define VERSION "%s"\n#define CPU_CLIPS_POSITIVE 0\n#define CPU_CLIPS_NEGATIVE 0\n#define ENABLE_SINC_BEST_CONVERTER 1\n#define ENABLE_SINC_MEDIUM_CONVERTER 1\n#define ENABLE_SINC_FAST_CONVERTER 1\n#define HAVE_STDBOOL_H 1\n' \
    "$version" > "$work/src/config.h"
  for f in samplerate src_linear src_sinc src_zoh; do
    "$cc" -std=c99 -O2 -DHAVE_CONFIG_H -I"$work/src" -I"$work/include" -c "$work/src/$f.c" -o "$work/$f.o"
  done
  "$ar" rcs "$out/lib/libsamplerate.a" "$work"/*.o
  cp "$work/include/samplerate.h" "$out/include/"
  finish_build COPYING
}

# kissfft: the mixed-radix FFT with its real-input transform (kiss_fftr), float samples. Only the
# two transform sources are built; the headers go to include/kissfft as Debian installs them.
build_kissfft() {
  local version=131.1.0 f
  start_build kissfft "$version" kissfft bookworm || return 0
  mkdir -p "$out/include/kissfft"
  for f in kiss_fft kiss_fftr; do
    "$cc" -std=c99 -O2 -c "$work/$f.c" -o "$work/$f.o"
  done
  "$ar" rcs "$out/lib/libkissfft.a" "$work/kiss_fft.o" "$work/kiss_fftr.o"
  cp "$work/kiss_fft.h" "$work/kiss_fftr.h" "$out/include/kissfft/"
  finish_build COPYING
}

# libFLAC: the FLAC encoder and decoder (C library only: no programs, C++ wrapper, docs or Ogg),
# built static with its own CMake for the mingw host. Callers must define FLAC__NO_DLL
# (cmake/Dependencies.cmake does). The stack protector and fortify options are off: they would
# need libssp at link time.
build_flac() {
  local version=1.4.2
  start_build flac "$version" flac bookworm || return 0
  cmake -S "$work" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ORBELLE_ROOT/cmake/mingw-toolchain.cmake" -DORBELLE_ARCH="$ORBELLE_ARCH" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DWITH_OGG=OFF \
    -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULES=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF \
    -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log" >&2; die "libFLAC $version: configure failed"; }
  cmake --build "$work/build" --target FLAC >"$work/build.log" 2>&1 \
    || { cat "$work/build.log" >&2; die "libFLAC $version: build failed"; }
  cp "$work/build/src/libFLAC/libFLAC.a" "$out/lib/"
  mkdir -p "$out/include/FLAC"
  cp "$work/include/FLAC/"*.h "$out/include/FLAC/"
  finish_build COPYING.Xiph
}

mkdir -p "$ORBELLE_DEPS_DIR"
exec 7>"$ORBELLE_DEPS_DIR/.lock"
flock 7
build_rubberband
build_samplerate
build_kissfft
build_flac
