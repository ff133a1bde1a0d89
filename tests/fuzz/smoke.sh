#!/usr/bin/env bash
# A short, bounded run of each fuzz target, seeded from the objects and
# command files of the test suite. Any crash or sanitizer report fails it.
set -euo pipefail
bin=${1:?usage: smoke.sh BIN_DIR}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=${FUZZ_RUNS:-20000}
root=$(cd "$here/../.." && pwd)
mkdir -p "$work/fuzz_reader" "$work/fuzz_cmdfile" "$work/fuzz_link"

# Seeds: the example's objects and command file, and every command file of
# the lit suite; for the whole link, pairs of the objects behind a 3-byte
# prefix (layout flag, size of the first file).
objs=()
for y in "$root"/examples/motor/*.yaml; do
  o="$work/fuzz_reader/$(basename "${y%.yaml}").obj"
  "$bin/yaml2coff" "$y" -o "$o" && objs+=("$o")
done
cp "$root"/examples/motor/*.cmd "$work/fuzz_cmdfile/"
n=0
while IFS= read -r -d '' cmd; do
  n=$((n + 1)); cp "$cmd" "$work/fuzz_cmdfile/lit$n.cmd"
done < <(find "$root/tests/lit" -name '*.cmd' -print0 2>/dev/null)
python3 - "$work/fuzz_link" "${objs[@]}" <<'PY'
import os, sys
out, objs = sys.argv[1], sys.argv[2:]
for a in objs:
    for b in objs:
        da, db = open(a, "rb").read(), open(b, "rb").read()
        for flag in (0, 1):
            name = "%s-%s-%d" % (os.path.basename(a), os.path.basename(b), flag)
            with open(os.path.join(out, name), "wb") as f:
                f.write(bytes([flag, len(da) & 255, len(da) >> 8]) + da + db)
PY

for t in fuzz_reader fuzz_cmdfile fuzz_link; do
  # Inputs that once found a fault are run first, each once, on their own.
  if [ -d "$here/regressions/$t" ]; then
    echo "== $t (regressions)"
    "$bin/$t" -rss_limit_mb=2048 "$here/regressions/$t"/* >"$work/$t.regressions.log" 2>&1 || {
      tail -40 "$work/$t.regressions.log"
      echo "$t failed on a regression input"
      exit 1
    }
  fi
  echo "== $t ($runs runs)"
  "$bin/$t" -runs="$runs" -max_total_time=60 -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$work/" "$work/$t" 2>"$work/$t.log" || {
    tail -40 "$work/$t.log"
    for c in "$work"/crash-* "$work"/leak-* "$work"/oom-* "$work"/timeout-*; do
      [ -e "$c" ] && { echo "reproducer ($c):"; base64 "$c"; }
    done
    echo "$t failed"
    exit 1
  }
  tail -1 "$work/$t.log"
done
echo "fuzz: 3 passed, 0 failed"
