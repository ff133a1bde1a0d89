#!/usr/bin/env bash
# A short, bounded run of each fuzz target, seeded from the objects and
# command files of the test suite. Any crash or sanitizer report fails it.
set -euo pipefail
bin=$(cd "${1:?usage: smoke.sh BIN_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=${FUZZ_RUNS:-20000}
root=$(cd "$here/../.." && pwd)
mkdir -p "$work/fuzz_reader" "$work/fuzz_cmdfile" "$work/fuzz_link" "$work/fuzz_diff" "$work/fuzz_library"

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

# For qrxdiff: the reports of the example, its next version and a failed
# link, cut to the fields qrxdiff reads and the global symbols so that a pair
# fits in -max_len, in every pairing, split by a NUL byte.
mkdir -p "$work/next"
for f in main lib fault; do "$bin/yaml2coff" "$root/examples/motor/next/$f.yaml" -o "$work/next/$f.obj"; done
(cd "$work/next" && "$bin/qrxlnk" -q --report ../next.json main.obj lib.obj fault.obj "$root/examples/motor/next/motor.cmd") > /dev/null
(cd "$work/fuzz_reader" && "$bin/qrxlnk" -q --report ../motor.json main.obj lib.obj "$root/examples/motor/motor.cmd") > /dev/null
# This one overflows DATA: the report of a failed link.
(cd "$work/fuzz_reader" && ! "$bin/qrxlnk" -q --report ../failed.json main.obj lib.obj trace.obj \
  "$root/examples/motor/motor.cmd") > /dev/null
python3 - "$work/fuzz_diff" "$work/motor.json" "$work/next.json" "$work/failed.json" <<'PY'
import json, os, sys
out, paths = sys.argv[1], sys.argv[2:]
def cut(r):
    keep = lambda d, keys: {k: d[k] for k in keys if k in d}
    return {"format": r["format"], "formatVersion": r["formatVersion"], "result": keep(r["result"], ["status", "stoppedAt", "errors"]),
            "memory": [{"page": p["page"], "blocks": [keep(b, ["page", "name", "length", "used", "free", "percentUsed"]) for b in p["blocks"]]} for p in r["memory"]],
            "sections": [dict(keep(s, ["name", "page", "runAddress", "symbolAddress", "block", "length", "placed"]),
                              pieces=[keep(p, ["kind", "file", "length"]) for p in s["pieces"]]) for s in r["sections"]],
            "symbols": [keep(s, ["name", "value", "section", "global", "span"]) for s in r["symbols"] if s["global"]]}
docs = [json.dumps(cut(json.load(open(p))), separators=(",", ":")).encode() for p in paths]
for i, a in enumerate(docs):
    for j, b in enumerate(docs):
        with open(os.path.join(out, "pair-%d-%d" % (i, j)), "wb") as f:
            f.write(a + b"\0" + b)
PY

# For the libraries: the example's objects in the host's ar format, with a
# long name so that the name table is there too, and in the BSD format,
# each behind the byte that says whether the library is linked whole.
cp "${objs[0]}" "$work/a_long_member_name_for_the_table.obj"
(cd "$work" && ar rc lib.a "${objs[@]}" a_long_member_name_for_the_table.obj)
python3 - "$work/fuzz_library" "$work/lib.a" "${objs[@]}" <<'PY'
import os, sys
out, lib, objs = sys.argv[1], sys.argv[2], sys.argv[3:]
common = open(lib, "rb").read()
bsd = b"!<arch>\n"
for o in objs:
    name = os.path.basename(o).encode().ljust(20, b"\0")
    data = name + open(o, "rb").read()
    bsd += b"%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (b"#1/20", 0, 0, 0, b"644", len(data)) + data
    bsd += b"\n" if len(data) % 2 else b""
for flag in (0, 1):
    for kind, image in (("common", common), ("bsd", bsd)):
        with open(os.path.join(out, "%s-%d" % (kind, flag)), "wb") as f:
            f.write(bytes([flag]) + image)
PY

for t in fuzz_reader fuzz_cmdfile fuzz_link fuzz_diff fuzz_library; do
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
echo "fuzz: 5 passed, 0 failed"
