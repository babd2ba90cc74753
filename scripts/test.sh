#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the full
# suite, the package, the soak, the headless tests again under ThreadSanitizer
# and under AddressSanitizer+UBSan (the clang fuzz build, which carries those
# sanitizers), and a short run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
JOBS="$(nproc)"
# The program tests spend nearly all their time waiting on the line and on
# timers, not on the processor, so they run well above the core count.
TEST_JOBS="${TEST_JOBS:-$((JOBS * 3))}"

stage() { echo "== $1 (at ${SECONDS} s)"; }

stage "dependencies"
scripts/install-deps.sh

stage "build"
# No debug info here: it only slows the build; scripts/build.sh keeps it.
BUILD_TYPE="${BUILD_TYPE:-Release}" scripts/build.sh

# The sanitizer builds compile in the background at the lowest priority while
# the program tests run: those spend nearly all their time waiting on the line
# and on timers (under a minute of processor in five minutes), and the
# priority leaves their timers on time. The fuzz build comes first because its
# tests and fuzz runs are the longer tail.
headless_build() { # dir, extra cmake args...
  local dir="$1"; shift
  rm -f "$dir/.qv-built"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DQV_HEADLESS_ONLY=ON "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
  touch "$dir/.qv-built"
}
rm -f build-fuzz/.qv-built build-tsan/.qv-built
SANITIZER_LOG="$ROOT/build/sanitizer-builds.log"
(
  renice -n 19 "$BASHPID" >/dev/null
  # Idle scheduling where the kernel allows it: the compilers then run only
  # on processor time no test wants.
  chrt --idle --pid 0 "$BASHPID" 2>/dev/null || true
  CC=clang CXX=clang++ headless_build build-fuzz -DCMAKE_BUILD_TYPE=Debug -DQV_FUZZ=ON
  headless_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread
) >"$SANITIZER_LOG" 2>&1 &
SANITIZER_BUILDS=$!
# Stops the background builds, compilers and all, if a stage fails.
kill_tree() { local c; for c in $(pgrep -P "$1" || true); do kill_tree "$c"; done; kill "$1" 2>/dev/null || true; }
trap 'kill_tree $SANITIZER_BUILDS' EXIT

wait_built() { # dir
  while [ ! -e "$1/.qv-built" ]; do
    if ! kill -0 "$SANITIZER_BUILDS" 2>/dev/null; then
      [ -e "$1/.qv-built" ] && return 0
      echo "The sanitizer builds failed:"; tail -n 60 "$SANITIZER_LOG"; exit 1
    fi
    sleep 2
  done
}

stage "test"
# Run alone, later: the end-within-two-seconds checks measure time, and the
# Launcher waits for any process named like a configurator, which the program
# tests start by the dozen.
ALONE='^(ProgramEnd[.]|States/UnattendedEnd[.]|Installation/ProgramStart[.]|LauncherStart[.]|LauncherVersions[.])'
(cd build && ctest --output-on-failure -j"$TEST_JOBS" --timeout 300 -LE "soak|package" -E "$ALONE")

stage "package (built from this build, installed into a scratch root and run)"
scripts/package.sh build
(cd build && ctest --output-on-failure -L package)

stage "soak (a minute of random line faults)"
(cd build && ctest --output-on-failure -L soak)

stage "AddressSanitizer + UndefinedBehaviorSanitizer (clang fuzz build)"
wait_built build-fuzz
(cd build-fuzz && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$JOBS" --timeout 300 -L headless)

stage "fuzz targets (short run)"
for f in build-fuzz/tests/fuzz/qv_fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  corpus="build-fuzz/corpus-$(basename "$f")"
  mkdir -p "$corpus"
  # The shipped definition files seed the parser's corpus.
  "$f" -max_total_time="${FUZZ_SECONDS:-10}" -print_final_stats=0 "$corpus" "$ROOT/data/Config" 2>&1 | tail -n 3
done

stage "tests that run alone"
wait_built build-tsan
wait "$SANITIZER_BUILDS"
trap - EXIT
(cd build && ctest --output-on-failure --timeout 300 -R "$ALONE")

stage "ThreadSanitizer"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$ROOT/tests/tsan.supp" \
  ctest --output-on-failure -j"$JOBS" --timeout 300 -L headless)

stage "done"
echo "All test stages passed."
