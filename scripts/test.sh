#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the full
# suite, the package, the soak, the headless tests again under ThreadSanitizer
# (the window and program tests too, in a build of their own, with
# QV_TSAN_WINDOWS=1)
# and under AddressSanitizer+UBSan (the clang fuzz build, which carries those
# sanitizers), and a short run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
JOBS="$(nproc)"
# The program tests spend nearly all their time waiting on the line and on
# timers, not on the processor (the load stays near one core at twelve jobs
# on two), so they run well above the core count. The sanitizers make each
# test heavier, so their runs take half as many.
# A bigger machine gains little past sixteen: the program tests' chain sets
# the floor.
cap() { echo $(($1 < 16 ? $1 : 16)); }
TEST_JOBS="${TEST_JOBS:-$(cap $((JOBS * 6)))}"
SAN_JOBS="${SAN_JOBS:-$(cap $((JOBS * 3)))}"

stage() { echo "== $1 (at ${SECONDS} s)"; }

stage "dependencies"
scripts/install-deps.sh

stage "build"
# No debug info here: it only slows the build; scripts/build.sh keeps it.
BUILD_TYPE="${BUILD_TYPE:-Release}" scripts/build.sh

# No compiler runs beside a test stage: the program tests keep real-time
# limits against the simulator, and a compiler beside them (even at idle
# priority) made some miss them.
stage "test"
# Run alone, after the rest: the end-within-two-seconds checks measure time.
# Of the unattended-end table only the
# SIGTERM case of each state runs alone: the handler treats the three signals
# alike, so the SIGINT and SIGHUP cases join the parallel stage, where their
# bounds hold with room (the firmware programmer's among them keep clear of
# the firmware update tests by their lock). That keeps this stage short.
ALONE='^(ProgramEnd[.]|States/UnattendedEnd[.].*_SIGTERM( |$)|Installation/ProgramStart[.]|Signals/LauncherWaiting[.]|LauncherVersions[.])'
(cd build && ctest --output-on-failure -j"$TEST_JOBS" --timeout 300 -LE "soak|package" -E "$ALONE")
(cd build && ctest --output-on-failure --timeout 300 -R "$ALONE")

# Root opens any port and writes into any folder, so these checks skip for
# root: run them again as an unprivileged user, from a copy it may read.
if [ "$(id -u)" -eq 0 ]; then
  stage "permission checks as an unprivileged user"
  UNPRIV="$(mktemp -d)"
  cp build/tests/qv_model_tests build/tests/qv_platform_tests "$UNPRIV/"
  chmod 755 "$UNPRIV" "$UNPRIV"/*
  for run in "qv_model_tests CalLog.AnUnwritableFolderIsLoggedAndTheCountGoesOn" \
             "qv_platform_tests PortPermission.GroupOfTheDeviceNodeAndWhetherItMayBeOpened"; do
    set -- $run
    out="$(cd "$UNPRIV" && HOME="$UNPRIV" setpriv --reuid=nobody --regid=nogroup --clear-groups \
      "./$1" --gtest_filter="$2" 2>&1)" || { echo "$out"; exit 1; }
    echo "$out" | tail -n 3
    if ! echo "$out" | grep -q "\[  PASSED  \] 1 test" || echo "$out" | grep -q "SKIPPED"; then
      echo "$out"; echo "$2 did not run as an unprivileged user"; exit 1
    fi
  done
  rm -rf "$UNPRIV"
fi

stage "package (built from this build, installed into a scratch root and run)"
scripts/package.sh build
(cd build && ctest --output-on-failure -L package)

headless_build() { # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DQV_HEADLESS_ONLY=ON "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

# The headless tests wait on the line far more than they compute, under the
# sanitizers too.
stage "ThreadSanitizer"
headless_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$ROOT/tests/tsan.supp" \
  ctest --output-on-failure -j"$SAN_JOBS" --timeout 300 -L headless)

# The window and program tests under ThreadSanitizer too: the worker thread
# against the windows, the programs against the simulator over their
# pseudo-terminals. Only these test programs and what they start are built,
# the libraries at -O1 (the tests' own code stays at -O0): the build is half
# of this stage's time on two cores, and the sanitized programs run faster.
# Qt is not built with the sanitizer, so its own threads take the lines of
# tests/tsan-gui.supp. The Launcher's signal checks run alone here as well:
# beside five sanitized tests on two cores it missed its two seconds.
# On two cores the stage alone takes about nineteen minutes, so it runs only
# when asked for (QV_TSAN_WINDOWS=1), not in every CI run.
if [ "${QV_TSAN_WINDOWS:-0}" = 1 ]; then
  stage "ThreadSanitizer: window and program tests"
  cmake -S "$ROOT" -B build-tsan-gui -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread \
    -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" >/dev/null
  cmake --build build-tsan-gui -j"$JOBS" --target qv_gui_tests qv_screens_tests qv_programs_tests
  GUI_TSAN="halt_on_error=1 die_after_fork=0 suppressions=$ROOT/tests/tsan-gui.supp"
  TSAN_ALONE="$ALONE|^Programs/TerminationSignal[.]"
  (cd build-tsan-gui && TSAN_OPTIONS="$GUI_TSAN" ctest --output-on-failure -j"$SAN_JOBS" --timeout 300 -L gui -E "$TSAN_ALONE")
  (cd build-tsan-gui && TSAN_OPTIONS="$GUI_TSAN" ctest --output-on-failure --timeout 300 -L gui -R "$TSAN_ALONE")
fi

stage "AddressSanitizer + UndefinedBehaviorSanitizer (clang fuzz build)"
CC=clang CXX=clang++ headless_build build-fuzz -DCMAKE_BUILD_TYPE=Debug -DQV_FUZZ=ON
(cd build-fuzz && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$SAN_JOBS" --timeout 300 -L headless)

# The soak checks what it applied and sent, not how fast it recovered within
# seconds, so a fuzz target on the other core does not disturb it.
stage "soak (a minute of random line faults) beside short fuzz runs"
SOAK_LOG="$(mktemp)"
(cd build && ctest --output-on-failure -L soak >"$SOAK_LOG" 2>&1) &
SOAK_PID=$!
trap 'kill "$SOAK_PID" 2>/dev/null || true' EXIT
for f in build-fuzz/tests/fuzz/qv_fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  corpus="build-fuzz/corpus-$(basename "$f")"
  mkdir -p "$corpus"
  # The shipped definition files seed the parser's corpus.
  "$f" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=0 "$corpus" "$ROOT/data/Config" 2>&1 | tail -n 3
done
SOAK_RC=0
wait "$SOAK_PID" || SOAK_RC=$?
trap - EXIT
cat "$SOAK_LOG"
rm -f "$SOAK_LOG"
[ "$SOAK_RC" -eq 0 ]

stage "done"
echo "All test stages passed."
