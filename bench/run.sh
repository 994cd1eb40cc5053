#!/usr/bin/env bash
# Runs every benchmark program of the build, one after another; each prints its table.
set -euo pipefail
build="${1:-build}"
shopt -s nullglob
for b in "$build"/*_bench; do
  echo "== $(basename "$b")"
  "$b"
  echo
done
