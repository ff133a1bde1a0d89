#!/usr/bin/env bash
# The unit and lit suites and two large links on a thread sanitizer build.
# Every report fails the run: the first ends its process (halt_on_error), and
# each is written to a log file that is looked for at the end, so that one
# behind a `not` line or in a child process that only a status is read from
# is seen all the same.
set -uo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR [JOBS]}" && pwd)
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)

if ! ldd "$build/bin/qrxlnk" | grep -q libtsan; then
  echo "tsan: $build/bin/qrxlnk is not built with the thread sanitizer"
  exit 1
fi
logs=$build/tsan-logs
rm -rf "$logs"
mkdir -p "$logs"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$logs/report"

status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=1
bash "$here/large-links.sh" "$build/bin" || status=1

shopt -s nullglob
reports=("$logs"/report.*)
for r in "${reports[@]}"; do
  echo "== $r"
  head -80 "$r"
done
if [ ${#reports[@]} -gt 0 ]; then
  echo "tsan: ${#reports[@]} processes reported a problem (logs in $logs)"
  status=1
fi
[ $status -eq 0 ] && echo "tsan: the suites and the large links ran without a report"
exit $status
