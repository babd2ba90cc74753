#!/usr/bin/env bash
# Builds the Debian package from the build in build/ (made first when there
# is none) into build/package/, checks its desktop entries and AppStream
# metainfo and runs lintian on it when those tools are installed.
# Usage: scripts/package.sh [build-dir]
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
deb="$(realpath "$(ls "$BUILD"/package/quantivera_*.deb)")"

# cpack lists every folder above the files, /opt included. /opt is the
# system's (base-files makes it and no package owns it): listed here, dpkg
# would try to remove it with the package and warn that it is not empty.
# The data archive is written again without that one entry.
repack="$(mktemp -d)"
trap 'rm -rf "$repack"' EXIT
(cd "$repack" && ar x "$deb")
data="$(cd "$repack" && ls data.tar.*)"
case "$data" in
  data.tar.gz) unpack=(gzip -dc) pack=(gzip -9n) ;;
  data.tar.xz) unpack=(xz -dc) pack=(xz -6) ;;
  data.tar.zst) unpack=(zstd -dc) pack=(zstd -19 -q) ;;
  *) echo "unexpected data archive $data" >&2; exit 1 ;;
esac
"${unpack[@]}" "$repack/$data" >"$repack/data.tar"
tar -tf "$repack/data.tar" | grep -vx '\./opt/\?' >"$repack/members"
mkdir "$repack/tree"
tar -xpf "$repack/data.tar" -C "$repack/tree"
# The same members in the same order, owned by root as cpack wrote them.
tar -cf "$repack/data.tar" -C "$repack/tree" --no-recursion --numeric-owner --owner=0 --group=0 \
  --format=gnu -T "$repack/members"
if tar -tf "$repack/data.tar" | grep -qx '\./opt/\?'; then
  echo "the package still lists /opt" >&2; exit 1
fi
"${pack[@]}" <"$repack/data.tar" >"$repack/$data"
control="$(cd "$repack" && ls control.tar.*)"
rm -f "$deb"
(cd "$repack" && ar rc "$deb" debian-binary "$control" "$data")
echo "Package: $deb"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate packaging/linux/*.desktop
  echo "Desktop entries: valid"
else
  echo "desktop-file-validate not installed (package desktop-file-utils): entries not checked"
fi
if command -v appstreamcli >/dev/null; then
  # The check needs no network: the home page is not fetched.
  appstreamcli validate --no-net packaging/linux/*.metainfo.xml
else
  echo "appstreamcli not installed (package appstream): metainfo not checked"
fi
if command -v lintian >/dev/null; then
  # The tags the package accepts are listed, with the reason, in
  # packaging/linux/lintian-overrides (installed with it).
  lintian --fail-on error,warning --tag-display-limit 0 "$deb"
  echo "lintian: clean apart from the documented overrides"
else
  echo "lintian not installed: package not checked"
fi
