#!/usr/bin/env bash
# The README's test command: installs what is missing, builds everything and runs every test
# under Wine. Arguments go to ctest (e.g. -R Xml3 or -L drawing).
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ORBELLE_ROOT/scripts/setup.sh"
"$ORBELLE_ROOT/scripts/build.sh"
cd "$ORBELLE_BUILD_DIR"
"$ORBELLE_ROOT/scripts/wine-session.sh" \
  ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@"
