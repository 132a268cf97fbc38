#!/usr/bin/env bash
# Runs every benchmark binary (bench_*) found in a build directory, one after another.
#   bench/run-all.sh BUILD_DIR [benchmark flags...]
set -euo pipefail
build=${1:?usage: bench/run-all.sh BUILD_DIR [benchmark flags...]}
shift

mapfile -t binaries < <(find "$build" -maxdepth 3 -type f -name 'bench_*' ! -name '*_peer' -perm -u+x | sort)
if [ "${#binaries[@]}" -eq 0 ]; then
  echo "no bench_* binaries in $build" >&2
  exit 1
fi
status=0
for bin in "${binaries[@]}"; do
  echo "== $(basename "$bin")"
  "$bin" "$@" || status=1
done
exit "$status"
