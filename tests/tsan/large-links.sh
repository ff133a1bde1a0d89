#!/usr/bin/env bash
# Two links of the generated 100S program with every report, for the thread
# sanitizer build: large enough that every thread of the link starts (the
# reader's, collection's look-ahead, the map worked out beside the link and
# its parts), as far as the machine's cores allow. The first link succeeds
# and must write the executable that the benchmark pins; the second runs out
# of data memory after the map's thread has begun, so that thread must stop
# half way. A race fails the link's status (TSAN_OPTIONS=halt_on_error=1).
set -euo pipefail
bin=$(cd "${1:?usage: large-links.sh BIN_DIR}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/gen.py" "$work" --workload 100S > /dev/null
cd "$work"
reports=(-i --map-sections --cref --print-memory-usage --stats)
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C
echo "== $(wc -l < objects.txt) files on $(nproc) cores"

fail() {
  echo "large-links: $1"
  [ -f console.txt ] && tail -20 console.txt
  exit 1
}

status=0
"$bin/qrxlnk" "${reports[@]}" --report prog.json --report-html prog.html -o prog.out \
  $(cat objects.txt) link.cmd > console.txt 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the link of 100S ended with status $status"
grep -qx "No Errors, No Warnings" console.txt || fail "the link of 100S reported a problem"
for f in prog.map prog.json prog.html; do [ -s "$f" ] || fail "the link of 100S wrote no $f"; done
pinned=$(python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import run; print(run.PINNED["100S"][1])' "$root/bench")
[ "$(sha256sum < prog.out | cut -d' ' -f1)" = "$pinned" ] || fail "prog.out differs from the benchmark's pinned executable"
echo "100S with every report: $(grep '^stats: total' console.txt)"

sed 's/length = 0xFF80/length = 0x4000/' link.cmd > small.cmd
rm -f console.txt
status=0
"$bin/qrxlnk" "${reports[@]}" --report small.json --report-html small.html -o small.out \
  $(cat objects.txt) small.cmd > console.txt 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the link of 100S into too small a DATA ended with status $status, not 1"
grep -qx ">>fatal error: unable to allocate section .bss in DATA" console.txt ||
  fail "the link of 100S into too small a DATA did not report the overflow"
for f in small.json small.html; do [ -s "$f" ] || fail "the failed link wrote no $f"; done
echo "100S into too small a DATA: stopped at .bss, reports written"
