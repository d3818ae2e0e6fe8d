#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quellon on the simulated instrument with its data
# files beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Quellon, the folder wizard it starts, the launcher and their data files.
cmake --build build -j "$(nproc)" --target Quellon Pathmere launcher quellon_data
# The settings, units, drag and humidity files lie beside the program in build/bin.
export QUELLON_INSTRUMENT=simulator
exec build/bin/Quellon
