#!/usr/bin/env bash
# Installs what is missing, builds everything twice (plain with warnings as errors, and under
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# Line tables only (-g1): backtraces keep their lines, and the build takes a fifth less time.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLON_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
python3 tools/include_graph.py --layers build  # every include and link runs down the layers
python3 tools/include_graph.py --units  # no include circle between the units of any folder
cmake --build build -j "$jobs"
# The window manager tests need an X server with a window manager: the wrapper starts both for the
# run and stops them after it. Here every test runs in a process of its own; the GUI test programs
# run as a whole (the tests one after the other in one process) in the sanitizer build below.
bash scripts/with-window-manager.sh ctest --test-dir build --output-on-failure -j "$jobs" -LE whole

# One start of Quellon under a real X server with a window manager: it shows its main window, runs
# the first activation (splash, recovery) and closes again with exit code 0. It runs on a copy of
# the program and its data files, so the build's settings stay as they are.
start_dir=$(mktemp -d)
cp build/bin/Quellon build/bin/*.ini build/bin/*.dct build/bin/*.tsr "$start_dir"/
QT_QPA_PLATFORM=xcb QUELLON_INSTRUMENT=simulator QUELLON_EXIT_AFTER_START=1 \
  bash scripts/with-window-manager.sh timeout 60 "$start_dir/Quellon"
rm -rf "$start_dir"
echo "Quellon started and closed under Xvfb and openbox"

# Line tables only here as well: the sanitizers' reports keep their files and lines, and the build
# takes a fifth less time than with full debug information.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELLON_WERROR=ON -DQUELLON_SANITIZE=ON \
  -DQUELLON_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1"
cmake --build build-asan -j "$jobs"
# intercept_tls_get_addr=0: the leak checker's own tracking of dynamic TLS blocks (libjpeg's, of
# the image plugin) can misread a block's bounds and crash the checker at exit, depending only on
# where the block lies (google/sanitizers#1322); without it the check at exit is reliable.
# Each GUI test program runs once as a whole, every other test in a process of its own: every test
# runs under the sanitizers, and a sanitized Qt start for each GUI test would take most of the run.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
  bash scripts/with-window-manager.sh ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE gui_each
