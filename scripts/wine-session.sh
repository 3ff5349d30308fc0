#!/usr/bin/env bash
# Runs a command (normally ctest) as one Wine session: the project's own prefix, a persistent
# wineserver for the whole run (a program then starts in well under a second), and a private Xvfb
# display at 1920x1080x24 for the tests that draw. Afterwards the display is stopped, and the
# wineserver too unless another session still uses the prefix, whatever the command's outcome; the
# command's exit code is returned.
#
# Sessions on one prefix may overlap (several test runs of one developer): each holds a shared lock
# for its whole run, and only the one that can turn it into an exclusive lock at the end stops the
# wineserver.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
[ $# -gt 0 ] || die "usage: wine-session.sh COMMAND [ARGS...]"

orbelle_ensure_prefix || die "no Wine prefix"

session_lock=$ORBELLE_CACHE/wine-$ORBELLE_ARCH.session
exec 8>"$session_lock"
flock -s 8

xvfb_pid=
cleanup() {
  exec 8>&-
  if exec 8>"$session_lock" && flock -n -x 8; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
  fi
  exec 8>&-
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A free display number of our own; never the user's display.
unset WAYLAND_DISPLAY
for n in $(seq 91 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -e "/tmp/.X11-unix/X$n" ]; then
    export DISPLAY=":$n"
    break
  fi
  xvfb_pid=
done
[ -n "$xvfb_pid" ] || die "could not start Xvfb"

# No sound card here: ALSA gets a null "default" device of the run's own (never the user's ALSA
# configuration), so Wine's audio shows one render and one capture endpoint to the tests.
alsa_conf=$ORBELLE_CACHE/alsa-null.conf
# Written aside and renamed: a session that overlaps this one never reads a half-written file.
printf 'pcm.!default { type null }\n' >"$alsa_conf.$$" && mv -f "$alsa_conf.$$" "$alsa_conf" ||
  die "cannot write $alsa_conf"
export ALSA_CONFIG_PATH=$alsa_conf

# The session lock (fd 8) must not be inherited: a wineserver or a test holding it would keep the
# lock shared after this session ends.
wineserver -p 8>&- 2>/dev/null  # fails harmlessly when another session's wineserver runs
# The first Wine program of a session starts Wine's own service processes, which inherit its
# standard handles and live as long as the wineserver. Start them here with /dev/null, or a caller
# that reads a test's output through a pipe would wait for them.
timeout 120 "$ORBELLE_WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1 8>&- || die "Wine does not start"
"$@" 8>&-
