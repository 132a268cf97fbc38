#!/usr/bin/env bash
# Checks that the test loop holds on a busy machine: clones the repository's committed state into a
# temporary folder, keeps every core busy with CPU burners, runs `make test` there and prints the
# load averages seen while it ran.
#
#   scripts/test-under-load.sh [make arguments...]
#
#   BURNERS=n   busy processes beside the run (default: twice the core count; the machine's own
#               work adds to them, so raise it on an idle machine to reach the load you want)
#   RUNS=n      run `make test` this many times in the clone, stopping at the first failure (default 1)
#   REF=rev     what to clone (default: HEAD of this checkout)
#   KEEP=1      keep the clone and its logs afterwards
# Exits with the status of the last `make test`.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cores=$(nproc)
burners=${BURNERS:-$((2 * cores))}
runs=${RUNS:-1}
rev=$(git -C "$repo" rev-parse "${REF:-HEAD}") || exit 2
work=$(mktemp -d "${TMPDIR:-/tmp}/wisps-under-load-XXXXXX")

pids=()
finish() {
  # Only what this script started, by its own ids.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait "${pids[@]}" 2>/dev/null
  if [ -n "${KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap finish EXIT
trap 'exit 130' INT TERM

echo "cloning $rev into $work"
git clone -q --no-checkout "$repo" "$work/wisps" && git -C "$work/wisps" checkout -q --detach "$rev" || exit 2

echo "starting $burners CPU burners on $cores cores"
for _ in $(seq "$burners"); do
  bash -c 'while :; do :; done' &
  pids+=($!)
done
samples=$work/load.txt
(
  while :; do
    cut -d' ' -f1 /proc/loadavg >>"$samples"
    sleep 5
  done
) &
pids+=($!)

status=0
for run in $(seq "$runs"); do
  echo "=== make test, run $run of $runs ($(date +%T))"
  started=$(date +%s)
  make -C "$work/wisps" test "$@" 2>&1 | tee "$work/make-test-$run.log"
  status=${PIPESTATUS[0]}
  echo "=== run $run: exit status $status after $(( $(date +%s) - started )) s ($(tail -1 "$work/make-test-$run.log"))"
  [ "$status" -eq 0 ] || break
done

awk '{ if (NR == 1 || $1 < min) min = $1; if ($1 > max) max = $1; sum += $1 }
     END { if (NR) printf "load average (1 min) while testing: min %.1f, mean %.1f, max %.1f over %d samples\n",
                          min, sum / NR, max, NR }' "$samples"
exit "$status"
