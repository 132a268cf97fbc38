#!/usr/bin/env bash
# Runs every fuzz binary of a build directory for a while each.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS]     (default 60 s each, or $FUZZ_SECONDS)
# Found inputs accumulate in BUILD_DIR/fuzz/corpus/<name>; crashes are saved in BUILD_DIR/fuzz/.
set -euo pipefail
build=${1:?usage: tests/fuzz/run.sh BUILD_DIR [SECONDS]}
seconds=${2:-${FUZZ_SECONDS:-60}}
seeds_root=$(cd "$(dirname "$0")" && pwd)/corpus

found=0
for bin in "$build"/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  found=1
  name=$(basename "$bin")
  corpus="$build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$seeds_root/$name" ] && seeds+=("$seeds_root/$name")
  echo "== $name: ${seconds}s"
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/" "$corpus" "${seeds[@]}"
done
if [ "$found" -eq 0 ]; then
  echo "no fuzz binaries in $build/fuzz" >&2
  exit 1
fi
