#!/usr/bin/env bash
# Fails when a C++ source differs from what .clang-format makes of it. Generated tables are left as written.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list() { git ls-files -- '*.cpp' '*.h'; }
else
    list() { find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||'; }
fi
list | grep -v -E '(^|/)(UnicodeTables\.(cpp|h)|TerminalColorTables\.cpp)$' \
    | xargs -r -P "$(nproc)" -n 40 clang-format --dry-run --Werror
