#!/usr/bin/env bash
# Formats the tree's C and C++ sources by .clang-format (clang-format from the
# Debian package, which scripts/install-deps.sh installs; other versions may
# format differently). Paths given limit it to those files and directories.
#   scripts/format.sh [--check] [path...]
# --check changes nothing: it lists the files formatting would change and exits
# with 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi

if ! command -v clang-format >/dev/null; then
  echo "format.sh: clang-format is not installed; run scripts/install-deps.sh" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- "${@:-.}" | grep -E '\.(c|cc|cpp|h|hpp)$' || true)
[ ${#files[@]} -eq 0 ] && exit 0

if [ $check -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P 4 clang-format -i --style=file
  exit 0
fi

unformatted=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 32 -P 4 sh -c 'for f; do clang-format --style=file "$f" | cmp -s - "$f" || echo "$f"; done' sh |
  sort)
if [ -n "$unformatted" ]; then
  echo "format.sh: not formatted (scripts/format.sh fixes them):" >&2
  echo "$unformatted" >&2
  exit 1
fi
