#!/usr/bin/env bash
# Links the next version of the example (a fault handler in a new object
# file, a new variable, a renamed one, the ramp table moved into VECT) and
# compares it with the example's own link, as a CI job would: the text form
# for the log, Markdown for the pull request, and the comparison page.
# Run after examples/motor/run.sh, which leaves the base link in ../out.
set -uo pipefail
bin=$(cd "${1:?usage: run.sh BIN_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
base="$here/../out"
out="$here/out"
if [ ! -f "$base/motor.json" ]; then
  echo "run examples/motor/run.sh first: it writes the base link's report $base/motor.json" >&2
  exit 1
fi
. "$here/../objects.sh"
make_objects main lib fault
cp "$base/motor.json" base.json
echo "\$ qrxlnk -q --report motor.json -o motor.out main.obj lib.obj fault.obj motor.cmd"
"$bin/qrxlnk" -q --report motor.json -o motor.out main.obj lib.obj fault.obj motor.cmd || exit 1
echo
echo "\$ qrxdiff --html diff.html base.json motor.json"
"$bin/qrxdiff" --html diff.html base.json motor.json
status=$?
echo
echo "\$ qrxdiff --format markdown base.json motor.json > diff.md"
"$bin/qrxdiff" --format markdown base.json motor.json > diff.md
echo "The comparison page, to open in a browser: $out/diff.html"
exit $status
