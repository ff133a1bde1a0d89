#!/usr/bin/env bash
# The same link with lib.obj taken from a library: lib.obj goes into
# motor.lib with the host's ar, and the linker takes from it what main.obj
# needs. The map's member table says which member was linked and why; the
# executable is the one the first link wrote, word for word.
set -uo pipefail
bin=$(cd "${1:?usage: run-library.sh BIN_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out="$here/out/library"
. "$here/objects.sh"
make_objects main lib
ar rc motor.lib lib.obj && rm lib.obj

echo
echo "\$ ar rc motor.lib lib.obj"
echo "\$ coff2yaml motor.lib"
"$bin/coff2yaml" motor.lib
echo "\$ qrxlnk -i -o motor.out main.obj motor.lib motor.cmd"
# One time stamp for both links, so that their executables can be compared.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date +%s)}
PATH="$bin:$PATH" qrxlnk -i -o motor.out main.obj motor.lib motor.cmd
status=$?
echo "(exit status $status)"
if [ -f motor.map ]; then
  echo
  echo "\$ sed -n '/^LINKED LIBRARY MEMBERS/,/linked from/p' motor.map"
  sed -n '/^LINKED LIBRARY MEMBERS/,/linked from/p' motor.map
fi
if [ -f motor.out ]; then
  "$bin/yaml2coff" "$here/lib.yaml" -o lib.obj
  "$bin/qrxlnk" -o objects.out main.obj lib.obj motor.cmd > /dev/null
  echo
  if cmp -s motor.out objects.out; then
    echo "motor.out is byte for byte the executable of main.obj lib.obj motor.cmd."
  else
    echo "motor.out differs from the executable of main.obj lib.obj motor.cmd."
    status=1
  fi
fi
exit $status
