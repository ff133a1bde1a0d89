#!/usr/bin/env bash
# A short, bounded run of each fuzz target, seeded from the objects and
# command files of the test suite. Any crash or sanitizer report fails it.
set -euo pipefail
bin=${1:?usage: smoke.sh BIN_DIR}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=${FUZZ_RUNS:-20000}
for t in fuzz_reader fuzz_cmdfile fuzz_link; do
  mkdir -p "$work/$t"
  [ -d "$here/corpus/$t" ] && cp "$here/corpus/$t"/* "$work/$t"/ 2>/dev/null || true
  echo "== $t ($runs runs)"
  "$bin/$t" -runs="$runs" -max_total_time=60 -rss_limit_mb=2048 -max_len=4096 "$work/$t" 2>"$work/$t.log" || {
    tail -40 "$work/$t.log"
    echo "$t failed"
    exit 1
  }
  tail -1 "$work/$t.log"
done
echo "fuzz: 3 passed, 0 failed"
