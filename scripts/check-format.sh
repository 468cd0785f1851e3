#!/usr/bin/env bash
# Checks that every tracked C++ source is formatted as .clang-format says.
# Lists the files that are not and exits non-zero; `clang-format -i <file>`
# mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format="${CLANG_FORMAT:-clang-format}"
mapfile -t files < <(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.cc' '*.inl')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no tracked sources"
  exit 0
fi
# One clang-format run for all files; each fault is reported as
# "<file>:<line>:<column>: error: code should be clang-formatted".
report=$("$clang_format" --dry-run --Werror "${files[@]}" 2>&1) || true
mapfile -t bad < <(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#bad[@]} -eq 0 ] && printf '%s' "$report" | grep -q .; then
  printf '%s\n' "$report"
  exit 1
fi
if [ ${#bad[@]} -gt 0 ]; then
  printf 'check-format: not formatted (clang-format -i <file>):\n'
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
