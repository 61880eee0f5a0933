#!/bin/sh
# Runs bench_print with a private cupsd (the print tests' set-up: 127.0.0.1,
# a free port, a queue that captures each job) started here and stopped by
# its pid at the end. Each benchmark runs in a process of its own, so that
# the memory peaks do not carry over. cupsd runs jobs as lp: start as root.
#
#   sh bench/print/run.sh [BUILD_DIR] [extra benchmark flags]
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
[ $# -gt 0 ] && shift
BENCH=$BUILD/bench/print/bench_print
T=$(mktemp -d /tmp/tavrin-print-bench-XXXXXX)
STARTED=$(sh "$ROOT/src/main/print/tests/private_cupsd.sh" "$T") || { rm -rf "$T"; echo "cupsd did not start" >&2; exit 1; }
PORT=${STARTED% *}
PID=${STARTED#* }
stop() {
  kill "$PID" 2>/dev/null || true
  i=0
  while kill -0 "$PID" 2>/dev/null && [ $i -lt 100 ]; do i=$((i + 1)); sleep 0.1; done
  rm -rf "$T"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP PIPE
export CUPS_SERVER=127.0.0.1:$PORT TAVRIN_BENCH_QUEUE=kuyruk
for name in PrintCommand/pages:30/queue:0 PrintCommand/pages:300/queue:0 \
            PrintCommand/pages:30/queue:1 PrintCommand/pages:300/queue:1 \
            PrintPages/pages:30/threads:1 PrintPages/pages:300/threads:1 \
            PrintPages/pages:30/threads:0 PrintPages/pages:300/threads:0; do
  "$BENCH" --benchmark_filter="^BM_$name/" "$@" 2>&1 | grep '^BM_' || true
  rm -f "$T"/out/job-*
done
