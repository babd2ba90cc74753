#!/usr/bin/env bash
# Builds the Debian package from the build in build/ (made first when there
# is none) into build/package/, checks its desktop entries and runs lintian
# on it when those tools are installed. Usage: scripts/package.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  scripts/install-deps.sh
  BUILD_TYPE="${BUILD_TYPE:-Release}" scripts/build.sh
fi
# Up to date already after a build: this only checks.
cmake --build "$BUILD" -j"$(nproc)"
rm -rf "$BUILD/package"
(cd "$BUILD" && cpack -G DEB -B "$PWD/package" >/dev/null)
rm -rf "$BUILD/package/_CPack_Packages"
deb="$(ls "$BUILD"/package/quantivera_*.deb)"
echo "Package: $deb"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate packaging/linux/*.desktop
  echo "Desktop entries: valid"
else
  echo "desktop-file-validate not installed (package desktop-file-utils): entries not checked"
fi
if command -v lintian >/dev/null; then
  # The tags the package accepts are listed, with the reason, in
  # packaging/linux/lintian-overrides (installed with it).
  lintian --fail-on error,warning --tag-display-limit 0 "$deb"
  echo "lintian: clean apart from the documented overrides"
else
  echo "lintian not installed: package not checked"
fi
