#!/usr/bin/env bash
# Runs every benchmark program of a Release build: bench/run.sh BUILD_DIR
set -euo pipefail
build="${1:?build directory}"
for exe in "$build"/bench/bench-*; do
    [[ -x "$exe" ]] || continue
    echo "== $(basename "$exe")"
    "$exe" --benchmark_counters_tabular=true
done
