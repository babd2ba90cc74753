#!/usr/bin/env bash
# Installs the dependencies, builds the suite, lays out a writable copy of the
# installation, starts the simulated instrument on a pseudo-terminal, points
# the build-A configurator's settings at it and starts the configurator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

DEMO="${QV_DEMO_DIR:-${XDG_RUNTIME_DIR:-/tmp}/quantivera-demo}"
rm -rf "$DEMO"
cp -a build/dist "$DEMO"
PORT="$DEMO/ttyQV0"

# The simulated KRV instrument, program 1 release 1.2, at 115200 baud.
coproc SIM { exec "$DEMO/tools/quantivera-sim" --family KRV --program 1 --release 12 --link "$PORT"; }
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$PORT" ] && break; sleep 0.1; done
echo "Simulated instrument on $PORT (control lines: see tools/sim/README.md)"
echo "load 2500" >&"${SIM[1]}"

# Settings file of the configurator: port, baud rate, language, ..., address.
printf '%s\r\n' "$PORT" 115200 English 100 100 0 1 "" "" "" 15389113 1.0 0 1000 0 > "$DEMO/Krv/QSetup.dat"
"$DEMO/Krv/Quantivera"
