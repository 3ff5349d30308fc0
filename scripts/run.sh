#!/usr/bin/env bash
# The README's run command: installs what is missing, builds everything and starts the program.
# Until the main program exists it runs the XML demo: a document (the one given, or a generated
# project-like sample) is read and written back in the suite's own text form.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ORBELLE_ROOT/scripts/setup.sh"
"$ORBELLE_ROOT/scripts/build.sh"

out=$ORBELLE_BUILD_DIR/demo
mkdir -p "$out"
if [ $# -gt 0 ]; then
  input=$(realpath "$1")
else
  input=$out/sample.ob2
  { printf '\xEF\xBB\xBF'; printf '%s\r\n' \
    '<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>' \
    '<e version="841" n="Demo &amp; friends">' \
    $'\t<track n="Vocals" gain="0.500000">' \
    $'\t\t<part pos="48000" len="96000"/>' \
    $'\t\t<lyric>la la &lt;la&gt;</lyric>' \
    $'\t</track>' \
    $'\t<markers />' \
    '</e>'; } > "$input"
fi
say "reading $input"
"$ORBELLE_ROOT/scripts/wine-session.sh" "$ORBELLE_ROOT/scripts/wine-exec.sh" \
  "$ORBELLE_BUILD_DIR/core/xml3/xml3roundtrip.exe" "Z:$input" "Z:$out/written.xml"
say "written back to $out/written.xml"
