#!/usr/bin/env bash
# Installs the dependencies, builds the suite and starts the Launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/dist/Launcher
