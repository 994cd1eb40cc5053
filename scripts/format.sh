#!/usr/bin/env bash
# Lays out the C++ sources by .clang-format: `scripts/format.sh` rewrites them,
# `scripts/format.sh --check` changes nothing and fails, naming each file whose
# layout differs. The files are those git tracks under src/, tests/, tools/ and
# bench/; CLANG_FORMAT names another clang-format than the one on the PATH.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
clang_format="${CLANG_FORMAT:-clang-format}"

mode=apply
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac

if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "format: $clang_format not found (scripts/setup.sh installs it)" >&2
  exit 1
fi

mapfile -d '' files < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
                                         'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h')
if ((${#files[@]} == 0)); then
  echo "format: no C++ files found" >&2
  exit 1
fi

if [ "$mode" = apply ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$clang_format" -i --style=file
  exit 0
fi

# One line per file that differs, then the count.
unformatted=()
for f in "${files[@]}"; do
  if ! "$clang_format" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
  fi
done
if ((${#unformatted[@]})); then
  printf 'format: not laid out by .clang-format: %s\n' "${unformatted[@]}" >&2
  echo "format: ${#unformatted[@]} of ${#files[@]} files differ; scripts/format.sh lays them out" >&2
  exit 1
fi
echo "format: ${#files[@]} files laid out by .clang-format"
