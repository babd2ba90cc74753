#!/usr/bin/env bash
# Installs the dependencies, builds what the demo needs (or reuses the build
# that scripts/test.sh made), lays out a writable copy of the installation,
# starts one simulated instrument per family (KRV, RBQ, HZL), each on its own
# pseudo-terminal and running a gentle weighing cycle, points each
# configurator build's settings at its own instrument and starts the
# Launcher. Its tiles start the builds.
#
#   QV_DEMO_CYCLE=off scripts/demo.sh   the instruments stand still until driven by hand
#   echo "load 2500" > "$DEMO/control-KRV"   a control line to the KRV instrument
#                                        (tools/sim/README.md; "cycle off" first to take over)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The test command's build folder and type when it exists, so nothing is
# built twice; otherwise a Release build there (the type scripts/test.sh uses,
# which then reuses it in turn). Either way only the programs and documents
# are built here, not the tests.
BUILD="${QV_BUILD_DIR:-build}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
fi
echo "Build: $BUILD ($(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt"))"
cmake --build "$BUILD" -j"$(nproc)" --target launcher quantivera_a quantivera_b quantivera_c quantivera_sim qv_documents

DEMO="${QV_DEMO_DIR:-${XDG_RUNTIME_DIR:-/tmp}/quantivera-demo}"
rm -rf "$DEMO"
cp -a "$BUILD/dist" "$DEMO"

SIM_PIDS=()
trap 'for p in "${SIM_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
CYCLE=(--cycle)
[ "${QV_DEMO_CYCLE:-on}" = "off" ] && CYCLE=()

# family program release folder: the instrument each build talks to.
start_instrument() {
  local family="$1" program="$2" release="$3" folder="$4"
  local port="$DEMO/tty$family" control="$DEMO/control-$family"
  # Its control input is a named pipe, opened for reading and writing so it
  # never sees an end: anyone may write lines into it at any time.
  mkfifo "$control"
  "$DEMO/tools/quantivera-sim" --family "$family" --program "$program" --release "$release" \
      --link "$port" "${CYCLE[@]}" <>"$control" >"$DEMO/sim-$family.log" 2>&1 &
  SIM_PIDS+=("$!")
  for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done
  [ -e "$port" ] || { echo "simulator $family did not start: see $DEMO/sim-$family.log" >&2; exit 1; }
  # The Launcher's tiles start the builds without arguments, so each build's
  # settings name its instrument (started by hand, `--port "$port"` would do
  # for one run). Port, baud rate, language, top, left, style, address, then the rest.
  printf '%s\r\n' "$port" 115200 English 100 100 0 1 "" "" "" 15389113 1.0 0 1000 0 > "$DEMO/$folder/QSetup.dat"
  echo "Simulated $family instrument on $port (build in $folder; control lines: $control)"
}

start_instrument KRV 1 12 Krv
start_instrument RBQ 3 10 Rbq
start_instrument HZL 1 6 Hzl

echo "Starting the Launcher, ${SECONDS} s after the demo command"
"$DEMO/Launcher"
