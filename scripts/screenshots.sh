#!/usr/bin/env bash
# Pictures of the configurator windows under a virtual X server, into
# docs/screenshots/. Usage: scripts/screenshots.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" -j2 --target qv_shell_screenshots qv_programs_screenshots qv_cells_screenshots qv_language_screenshots \
  qv_connected_screenshots
out="$root/docs/screenshots"
mkdir -p "$out"
for b in A B C; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/gui/qv_shell_screenshots" "$out" "$b"
done
# Build C's cells and its balancing window, connected to the simulated instrument.
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/gui/qv_cells_screenshots" "$out"
# English and Italian: menus, the tool box editor, the documents page.
for b in A B C; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/gui/qv_language_screenshots" "$out" "$b"
done
# Every page connected to the simulated instrument, the two-channel models too.
for b in A A8 B B6 C; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/gui/qv_connected_screenshots" "$out" "$b"
done
# The Compare window of builds A and C, in English and Italian, for a file that differs in a few parameters.
for b in A C; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/gui/qv_connected_screenshots" "$out" "$b" compare
done
# The Launcher, and builds A and C while the firmware programmer has the port.
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/programs/qv_programs_screenshots" "$out"
ls "$out"
