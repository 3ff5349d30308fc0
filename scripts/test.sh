#!/usr/bin/env bash
# The README's test command: installs what is missing, builds everything and runs every test
# under Wine. Arguments go to ctest (e.g. -R Xml3 or -L drawing).
#
# A failed test is run once more before it counts as failed: under full load Wine now and then
# fails to start a process at all. A test that fails twice fails the run.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ORBELLE_ROOT/scripts/setup.sh"
"$ORBELLE_ROOT/scripts/build.sh"
cd "$ORBELLE_BUILD_DIR"
"$ORBELLE_ROOT/scripts/wine-session.sh" \
  ctest --output-on-failure --no-tests=error --repeat until-pass:2 -j "$(nproc)" "$@"
