#!/usr/bin/env bash
# Runs every benchmark program of a Release build, then prints one table per program:
#   bench/run.sh BUILD_DIR [flags for every program, e.g. --benchmark_filter=feed/ascii]
# Each program writes Google Benchmark JSON to BUILD_DIR/bench-results/<program>.json.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:?build directory}"
shift

export CORVANE_BENCH_PAYLOADS="${CORVANE_BENCH_PAYLOADS:-$build/payloads}"
python3 "$here/make_payloads.py" "$CORVANE_BENCH_PAYLOADS" # no-op when already there

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"

failed=()
for exe in "$build"/bench/bench-*; do
    [[ -f "$exe" && -x "$exe" ]] || continue
    name="$(basename "$exe")"
    [[ -d "$here/${name#bench-}" ]] || continue # left over from a removed folder
    echo "== $name"
    if ! "$exe" --benchmark_out="$results/$name.json" --benchmark_out_format=json \
        --benchmark_counters_tabular=true "$@"; then
        failed+=("$name")
    fi
    echo
done

shopt -s nullglob
files=("$results"/*.json)
if [[ ${#files[@]} -gt 0 ]]; then
    echo "==== Results"
    python3 "$here/report.py" "${files[@]}"
fi
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "bench: failed: ${failed[*]}" >&2
    exit 1
fi
