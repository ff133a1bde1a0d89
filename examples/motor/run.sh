#!/usr/bin/env bash
# Builds the example's object files from their YAML descriptions, links them
# the way the drive's firmware build does, and shows what came out.
set -uo pipefail
bin=$(cd "${1:?usage: run.sh BIN_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out="$here/out"
. "$here/objects.sh"
make_objects main lib

# The memory usage table follows the summary line; motor.json is the
# machine-readable report of the same link, motor.html its picture.
echo "\$ qrxlnk -i --print-memory-usage --report motor.json --report-html motor.html -o motor.out main.obj lib.obj motor.cmd"
# Run by name, as a build would, so that the reports show the command as typed.
PATH="$bin:$PATH" qrxlnk -i --print-memory-usage --report motor.json --report-html motor.html -o motor.out main.obj lib.obj motor.cmd
status=$?
echo "(exit status $status)"
if [ -f motor.json ]; then
  echo
  echo "The JSON report of this link: $out/motor.json"
fi
if [ -f motor.html ]; then
  echo "Its picture, to open in a browser: $out/motor.html"
fi
if [ -f motor.map ]; then
  echo
  echo "\$ cat motor.map"
  cat motor.map
fi
if [ -f motor.out ]; then
  echo
  echo "\$ coff2yaml --headers-only motor.out"
  "$bin/coff2yaml" --headers-only motor.out
fi
exit $status
