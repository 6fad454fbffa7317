#!/usr/bin/env bash
# Fails when a tracked C++ source or header departs from the root .clang-format.
#   scripts/check-format.sh          check (what `make test` runs)
#   scripts/check-format.sh --fix    rewrite the departing files in place
set -u
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format) || {
  echo "check-format: clang-format is not installed (scripts/debian-packages.txt lists it)" >&2
  exit 1
}
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc')
if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" "$format" -i
  exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 64 -P "$(nproc)" "$format" --dry-run --Werror \
     2>"$log"; then
  sed -n 's/^\([^ :]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/  departs: \1/p' \
    "$log" | sort -u >&2
  echo "check-format: the files above depart from .clang-format;" \
       "scripts/check-format.sh --fix rewrites them" >&2
  exit 1
fi
echo "check-format: ${#files[@]} sources follow .clang-format"
