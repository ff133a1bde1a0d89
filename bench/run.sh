#!/usr/bin/env bash
# Links a large synthetic program several times and prints the wall time of
# each run. Sizes can be set with FILES, GLOBALS and CALLS.
set -euo pipefail
bin=${1:?usage: run.sh BIN_DIR}
bin=$(cd "$bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=${FILES:-200}
python3 "$here/gen.py" "$work" --files "$files" --globals "${GLOBALS:-100}" --calls "${CALLS:-150}"
cd "$work"
objs=()
for y in m*.yaml; do
  "$bin/yaml2coff" "$y" -o "${y%.yaml}.obj"
  objs+=("${y%.yaml}.obj")
done
echo "linking $files files, $((files * ${GLOBALS:-100})) global labels, $((files * ${CALLS:-150})) relocations"
for run in 1 2 3 4 5; do
  start=$(date +%s%N)
  if ! "$bin/qrxlnk" -i "${objs[@]}" bench.cmd >link.log; then
    cat link.log
    exit 1
  fi
  end=$(date +%s%N)
  echo "run $run: $(( (end - start) / 1000000 )) ms"
done
tail -1 link.log
