#!/usr/bin/env bash
# Runs every libFuzzer program of a fuzz build for SECONDS each:
#   fuzz/run.sh BUILD_DIR SECONDS
# A target fuzzes a scratch copy of fuzz/corpus/<target>/ (the committed corpus is never
# written); a target whose source has the line "// fuzz-seeds: bench-payloads" also reads
# the first 64 KiB of every benchmark payload. A dictionary fuzz/<target>.dict is used when
# present. Crashing inputs land in BUILD_DIR/fuzz-run/<target>/artifacts/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${1:?build directory}"
seconds="${2:?seconds per target}"
scratch="$build/fuzz-run"

failed=()
ran=0
for exe in "$build"/fuzz/fuzz-*; do
    [[ -f "$exe" && -x "$exe" ]] || continue
    name="$(basename "$exe")"
    target="${name#fuzz-}"
    [[ -f "$here/$target.cpp" ]] || continue # left over from a removed target
    work="$scratch/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    if [[ -d "$here/corpus/$target" ]]; then
        cp -R "$here/corpus/$target/." "$work/corpus/"
    fi
    dirs=("$work/corpus")
    if grep -qx '// fuzz-seeds: bench-payloads' "$here/$target.cpp" 2>/dev/null; then
        # A 64 KiB payload is the first 64 KiB of the full one (same generator, same seed).
        python3 "$root/bench/make_payloads.py" --size 65536 "$scratch/payloads"
        mkdir -p "$work/seeds"
        cp "$scratch/payloads/"*.bin "$work/seeds/"
        dirs+=("$work/seeds")
    fi
    options=(-max_total_time="$seconds" -timeout=20 -print_final_stats=1 -artifact_prefix="$work/artifacts/")
    if [[ -f "$here/$target.dict" ]]; then
        options+=(-dict="$here/$target.dict")
    fi
    echo "== $name: $seconds s"
    if ! "$exe" "${options[@]}" "${dirs[@]}"; then
        failed+=("$target")
    fi
    ran=$((ran + 1))
    echo
done

echo "fuzz: $ran targets ran, ${#failed[@]} failed"
if [[ ${#failed[@]} -gt 0 ]]; then
    for target in "${failed[@]}"; do
        echo "fuzz: $target failed; inputs in $scratch/$target/artifacts/" >&2
    done
    exit 1
fi
[[ $ran -gt 0 ]] || { echo "fuzz: no fuzz targets in $build/fuzz" >&2; exit 1; }
