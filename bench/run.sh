#!/usr/bin/env bash
# Links a generated program several times and prints the wall time of each
# run. The size is set with FILES and GLOBALS (globals of all files together).
set -euo pipefail
bin=${1:?usage: run.sh BIN_DIR}
bin=$(cd "$bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=${FILES:-100}
globals=${GLOBALS:-10000}
python3 "$here/gen.py" "$work" --files "$files" --globals "$globals"
cd "$work"
mapfile -t objs <objects.txt
echo "linking $files files, $globals global labels, $((files * 32)) relocations"
for run in 1 2 3 4 5; do
  start=$(date +%s%N)
  if ! "$bin/qrxlnk" -i -o prog.out "${objs[@]}" link.cmd >link.log; then
    cat link.log
    exit 1
  fi
  end=$(date +%s%N)
  echo "run $run: $(( (end - start) / 1000000 )) ms"
done
tail -1 link.log
