#!/usr/bin/env bash
# Runs the benchmarks of two build folders in turn, round after round, and
# prints the median of each figure side by side: alternating spreads the
# machine's changing load evenly over both builds.
#
#   tests/bench/alternate.sh BEFORE_DIR AFTER_DIR [runs]
#
# AFTER_DIR "-" runs the first folder alone. runs: rounds (default 5).
# BENCH_SECONDS: seconds a run of live_panel, vs_modbus and polling take
# (default 10). BENCH_XCB=0 leaves out the runs on a real X display
# (xvfb-run); they are skipped anyway where xvfb-run is missing.
# QV_BENCH_SIM=PATH: one quantivera-sim for both sides' live_panel and
# vs_modbus (else each build's own). The raw lines stay in the folder
# printed at the end.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BEFORE_DIR AFTER_DIR|- [runs]" >&2
  exit 2
fi
before=$1
after=$2
runs=${3:-5}
secs=${BENCH_SECONDS:-10}
xcb=${BENCH_XCB:-1}
command -v xvfb-run >/dev/null || xcb=0
sides=(before)
[ "$after" != "-" ] && sides+=(after)
out=$(mktemp -d /tmp/qv-alternate.XXXXXX)

on_xvfb() { xvfb-run -a -s "-screen 0 1600x1200x24" "$@"; }

dir_of() { if [ "$1" = before ]; then echo "$before"; else echo "$after"; fi; }

# record SIDE METRIC VALUE
record() { [ -n "$3" ] && echo "$2	$3" >>"$out/$1.tsv"; }

# The value of key=VALUE in a line.
field() { sed -n "s/.*[ :]$1=\([-0-9.]*\).*/\1/p" <<<"$2" | head -n1; }

live_panel() { # side label args... (runner: a command to run it under)
  local side=$1 label=$2 line
  shift 2
  line=$(${runner:-} "$(dir_of "$side")/tests/bench/qv_bench_live_panel" "$@" 2>/dev/null | grep '^live_panel' | tail -n1)
  echo "$side $line" >>"$out/raw.txt"
  record "$side" "$label main ms/answer" "$(field main_ms_per_answer "$line")"
  record "$side" "$label configurator %" "$(field configurator_pct "$line")"
  record "$side" "$label polls/s" "$(field 'polls\/s' "$line")"
  record "$side" "$label VmHWM MB" "$(field vmhwm_mb "$line")"
}

run_round() {
  local side=$1 bin line rate
  bin="$(dir_of "$side")/tests/bench"
  for page in 0 8; do
    for load in steady ramp; do
      live_panel "$side" "live p$page $load" "$secs" "$page" --load "$load"
    done
  done
  if [ "$xcb" = 1 ]; then
    for page in 0 8; do
      runner=on_xvfb live_panel "$side" "live p$page ramp xcb" "$secs" "$page" --load ramp --platform xcb
    done
  fi
  live_panel "$side" "live C p8 steady" "$secs" 8 --build C

  # "  9600 baud: 17.2 polls/s, bound ..., ratio 0.950; main-thread CPU 0.123 ms per poll (...)"
  "$bin/qv_bench_polling" "$secs" 2>/dev/null | while read -r line; do
    echo "$side $line" >>"$out/raw.txt"
    rate=$(sed -n 's/^ *\([0-9]*\) baud:.*/\1/p' <<<"$line")
    [ -z "$rate" ] && continue
    record "$side" "polling $rate ratio" "$(sed -n 's/.*ratio \([0-9.]*\);.*/\1/p' <<<"$line")"
    record "$side" "polling $rate main ms/poll" "$(sed -n 's/.*CPU \([0-9.]*\) ms per poll.*/\1/p' <<<"$line")"
  done
  # "115200 baud: port open to online 812.3 ms, bound 790.1 ms, ratio 1.028 (mean of 3)"
  "$bin/qv_bench_connection" 2>/dev/null | while read -r line; do
    echo "$side $line" >>"$out/raw.txt"
    rate=$(sed -n 's/^ *\([0-9]*\) baud:.*/\1/p' <<<"$line")
    [ -z "$rate" ] && continue
    record "$side" "connection $rate ratio" "$(sed -n 's/.*ratio \([0-9.]*\).*/\1/p' <<<"$line")"
  done
  if [ -x "$bin/qv_bench_vs_modbus" ]; then
    "$bin/qv_bench_vs_modbus" "$secs" 2>/dev/null | while read -r line; do
      echo "$side $line" >>"$out/raw.txt"
      case "$line" in
        vs_modbus*)
          page=$(field page "$line")
          record "$side" "vs_modbus p$page ratio bare" "$(field ratio_bare "$line")"
          record "$side" "vs_modbus p$page ratio table" "$(field ratio_table "$line")"
          ;;
        "libmodbus loop +"*) record "$side" "vs_modbus libmodbus+table ms/poll" "$(field cpu_ms_per_poll "$line")" ;;
        "libmodbus loop"*) record "$side" "vs_modbus libmodbus ms/poll" "$(field cpu_ms_per_poll "$line")" ;;
        "configurator page"*)
          page=$(sed -n 's/^configurator page \([0-9]*\).*/\1/p' <<<"$line")
          record "$side" "vs_modbus p$page configurator ms/poll" "$(field cpu_ms_per_poll "$line")"
          ;;
      esac
    done
  fi
}

for ((r = 1; r <= runs; r++)); do
  for side in "${sides[@]}"; do
    echo "round $r/$runs: $side" >&2
    run_round "$side"
  done
done

median() { # metric side
  awk -F'\t' -v m="$1" '$1 == m { print $2 }' "$out/$2.tsv" 2>/dev/null | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo
echo "medians of $runs runs ($secs s each where timed); raw lines in $out/raw.txt"
if [ "${#sides[@]}" = 2 ]; then
  printf '%-40s %12s %12s %8s\n' figure before after ratio
else
  printf '%-40s %12s\n' figure before
fi
cut -f1 "$out/before.tsv" | awk '!seen[$0]++' | while read -r metric; do
  b=$(median "$metric" before)
  if [ "${#sides[@]}" = 2 ]; then
    a=$(median "$metric" after)
    ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { if (b + 0 != 0 && a != "-") printf "%.3f", a / b; else print "-" }')
    printf '%-40s %12s %12s %8s\n' "$metric" "$b" "$a" "$ratio"
  else
    printf '%-40s %12s\n' "$metric" "$b"
  fi
done
