#!/usr/bin/env bash
# Installs the dependencies, builds the suite, lays out a writable copy of the
# installation, starts one simulated instrument per family (KRV, RBQ, HZL),
# each on its own pseudo-terminal, points each configurator build's settings
# at its own instrument and starts the Launcher. Its tiles start the builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

DEMO="${QV_DEMO_DIR:-${XDG_RUNTIME_DIR:-/tmp}/quantivera-demo}"
rm -rf "$DEMO"
cp -a build/dist "$DEMO"

SIM_PIDS=()
trap 'for p in "${SIM_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

# family program release folder: the instrument each build talks to.
start_instrument() {
  local family="$1" program="$2" release="$3" folder="$4"
  local port="$DEMO/tty$family"
  # Without control lines the simulator just serves (see tools/sim/README.md).
  "$DEMO/tools/quantivera-sim" --family "$family" --program "$program" \
      --release "$release" --link "$port" </dev/null >"$DEMO/sim-$family.log" 2>&1 &
  SIM_PIDS+=("$!")
  for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done
  [ -e "$port" ] || { echo "simulator $family did not start: see $DEMO/sim-$family.log" >&2; exit 1; }
  # The Launcher's tiles start the builds without arguments, so each build's
  # settings name its instrument (started by hand, `--port "$port"` would do
  # for one run). Port, baud rate, language, top, left, style, address, then the rest.
  printf '%s\r\n' "$port" 115200 English 100 100 0 1 "" "" "" 15389113 1.0 0 1000 0 > "$DEMO/$folder/QSetup.dat"
  echo "Simulated $family instrument on $port (build in $folder)"
}

start_instrument KRV 1 12 Krv
start_instrument RBQ 3 10 Rbq
start_instrument HZL 1 6 Hzl

"$DEMO/Launcher"
