#!/usr/bin/env bash
# Builds the interface with Vite into the given folder: `npm ci` first when the
# installed packages are older than package-lock.json. The lock file is also
# held (shared while building, exclusive while installing) so that two build
# folders of one tree never install and build at the same time.
#
#   build_ui.sh <ui folder> <output folder>
set -euo pipefail
ui="$1"
out="$2"
cd "$ui"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  flock package-lock.json npm ci --no-audit --no-fund
fi
# Vite alone: the page's type check runs with its tests (`npm test`), once.
flock -s package-lock.json npx --no-install vite build --outDir "$out" --emptyOutDir --logLevel warn
