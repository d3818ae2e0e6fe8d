#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quellon on the simulated instrument with its data
# files beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
if [ ! -x build/bin/Quellon ]; then
  echo "Quellon itself arrives with the main window; so far the build holds the data, settings and"
  echo "record-file library and its tests (scripts/test.sh runs them)."
  exit 0
fi
export QUELLON_INSTRUMENT=simulator
exec build/bin/Quellon
