#!/usr/bin/env bash
# The installed package as a technician runs it: the .deb unpacked into a
# scratch root, build A started from there as an unprivileged user with
# --port at the simulator (also from the package). It must connect, read and
# poll; its settings and log must land in that user's data folder, and
# nothing may be written under the installed tree.
# Usage: installed_run_test.sh PACKAGE_DIR. Exit 77 (skipped) when it cannot run.
set -euo pipefail
skip() { echo "SKIPPED: $*"; exit 77; }

deb="$(ls "${1:?package folder}"/quantivera_*.deb 2>/dev/null | head -n 1 || true)"
[ -n "$deb" ] || skip "no package in $1: run scripts/package.sh first"
command -v dpkg >/dev/null || skip "dpkg is not installed"
command -v setpriv >/dev/null || skip "setpriv (util-linux) is not installed"

work="$(mktemp -d /tmp/qv-package.XXXXXX)"
chmod 755 "$work"
user="" pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  exec 3>&- 2>/dev/null || true
  [ -n "$user" ] && userdel "$user" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

dpkg -x "$deb" "$work/root"
inst="$work/root/opt/quantivera"
home="$work/home"
mkdir -p "$home"
if [ "$(id -u)" -eq 0 ]; then
  command -v useradd >/dev/null || skip "useradd is not installed"
  user="qvpkg$$"
  useradd --no-create-home --home-dir "$home" --user-group --shell /bin/sh "$user" \
    || { user=""; skip "cannot create a throwaway user"; }
  chown "$user:$user" "$home"
  as_user=(setpriv --reuid "$user" --regid "$user" --init-groups --)
else
  # Unpacked by this user: take away the write permission root's tree would deny.
  chmod -R a-w "$inst"
  as_user=()
fi
run="$home/run"
"${as_user[@]}" mkdir -m 700 "$run"
for entry in "$work"/root/usr/share/applications/*.desktop; do
  if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
done
before="$(find "$inst" -printf '%p %s %T@ %m\n' | sort)"

userenv=(env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$run")
mkfifo "$run/control"
[ -z "$user" ] || chown "$user" "$run/control"
exec 3<>"$run/control"
# Started directly (no shell function), so $! is the program itself.
"${as_user[@]}" "${userenv[@]}" "$inst/tools/quantivera-sim" --family KRV --program 1 --release 12 \
  --link "$run/ttyKRV" <"$run/control" >"$run/sim.out" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [ -L "$run/ttyKRV" ] && break; sleep 0.2; done
[ -L "$run/ttyKRV" ] || { cat "$run/sim.out"; echo "FAIL: the simulator did not start"; exit 1; }

"${as_user[@]}" "${userenv[@]}" "$inst/Krv/Quantivera" --port "$run/ttyKRV" >"$work/configurator.out" 2>&1 &
config_pid="$!"
pids+=("$config_pid")

count() { # the simulator's counter $1
  echo counters >&3
  sleep 0.3
  grep -o "\b$1=[0-9]*" "$run/sim.out" | tail -n 1 | cut -d= -f2
}
polled=0
for _ in $(seq 120); do
  n="$(count poll)"
  if [ "${n:-0}" -ge 3 ]; then polled=1; break; fi
  kill -0 "$config_pid" 2>/dev/null || break
done
[ "$polled" -eq 1 ] || { cat "$work/configurator.out"; echo "FAIL: build A never polled the simulator"; exit 1; }
[ "$(count ident)" -ge 1 ] && [ "$(count config)" -ge 1 ] || { echo "FAIL: identification and configuration not read"; exit 1; }

kill -TERM "$config_pid"
for _ in $(seq 150); do kill -0 "$config_pid" 2>/dev/null || break; sleep 0.2; done
! kill -0 "$config_pid" 2>/dev/null || { echo "FAIL: build A did not end at SIGTERM"; exit 1; }

data="$home/.local/share/Quantivera/Krv"
fail=0
for f in QSetup.dat logfile.txt; do
  [ -f "$data/$f" ] || { echo "FAIL: $data/$f missing"; fail=1; }
done
grep -q "Applicazione: Avvio" "$data/logfile.txt" 2>/dev/null || { echo "FAIL: the log has no start line"; fail=1; }
# --port held for the run only: the settings keep the default "no port".
[ "$(head -n 1 "$data/QSetup.dat" | tr -d '\r')" = "NO" ] || { echo "FAIL: --port was saved"; fail=1; }
after="$(find "$inst" -printf '%p %s %T@ %m\n' | sort)"
if [ "$before" != "$after" ]; then
  echo "FAIL: the installed tree changed:"; diff <(echo "$before") <(echo "$after") || true; fail=1
fi
if [ "$fail" -ne 0 ]; then
  echo "--- build A's output"; cat "$work/configurator.out"
  echo "--- its data folder"; ls -la "$data" 2>&1; cat "$data/logfile.txt" 2>/dev/null
  exit 1
fi
echo "Installed build A connected, read, polled; settings and log in $data; installed tree untouched."
