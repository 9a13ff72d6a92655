#!/usr/bin/env bash
# Everyday speed and memory beside their floors, in one run on a private Xvfb display with the
# openbox window manager (tests/wm/with_window_manager.sh), on a 1920 x 1080 screen:
#
#   bench/measure_everyday.sh [BUILD_DIR [RUNS]]      (default build, 15 starts of each)
#
# 1. Start to the first drawn chart on the sample data, and peak memory with the 100001-line
#    quote file, each beside an empty Qt window with the same fonts (startup_memory_runner).
# 2. F5 on the 100001-line file from the key to the screen (everyday_qt_bench, on the same
#    display), beside its floor built from floors: the file read whole with its line feeds
#    counted (BM_ReadFileFloor) plus the redraw floor (chart_redraw_qt_bench BM_QPainterFloor/144,
#    the redraw's pixels painted by QPainter directly); Quorvel's own loader and redraw beside.
# Exits non-zero when a target is missed or a measurement failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-15}
bench=$build/bench
for program in startup_memory_runner startup_probe empty_window_probe everyday_qt_bench \
  chart_redraw_qt_bench; do
  [ -x "$bench/$program" ] || { echo "measure_everyday: $bench/$program is not built" >&2; exit 2; }
done

"$root/tests/wm/with_window_manager.sh" --screen 1920x1080 bash -c '
  bench=$1 program=$2 runs=$3
  status=0
  echo "== Start and memory ($runs starts of each, medians)"
  "$bench/startup_memory_runner" "$bench/startup_probe" "$bench/empty_window_probe" "$program" "$runs" ||
    status=1
  echo
  echo "== F5 on the 100001-line file, key to screen (target <= 15 ms), beside its floor"
  QT_QPA_PLATFORM=xcb "$bench/everyday_qt_bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=console 2> /dev/null |
    tee "$XDG_RUNTIME_DIR/f5.txt" | grep -E "^BM_.*_median|^Benchmark|^-"
  QT_QPA_PLATFORM=xcb "$bench/chart_redraw_qt_bench" --benchmark_filter="BM_QPainterFloor/144" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=console 2> /dev/null | tee -a "$XDG_RUNTIME_DIR/f5.txt" | grep -E "^BM_.*_median"
  median() { awk -v name="$1" "\$1 == name \"_median\" { print \$2 }" "$XDG_RUNTIME_DIR/f5.txt"; }
  f5=$(median BM_F5KeyToScreen)
  floor=$(awk -v a="$(median BM_ReadFileFloor)" -v b="$(median BM_QPainterFloor/144)" \
    "BEGIN { printf \"%.2f\", a + b }")
  own=$(awk -v a="$(median BM_LoadIntoAnEarlierTable)" -v b="$(median BM_RedrawKeyToScreen)" \
    "BEGIN { printf \"%.2f\", a + b }")
  if [ -z "$f5" ]; then
    echo "F5: no measurement" >&2
    status=1
  elif awk -v t="$f5" "BEGIN { exit !(t <= 15) }"; then
    echo "F5 key to screen: $f5 ms, target <= 15 ms: met (floor: read + redraw floor = $floor ms; own load + redraw = $own ms)"
  else
    echo "F5 key to screen: $f5 ms, target <= 15 ms: NOT MET (floor: read + redraw floor = $floor ms; own load + redraw = $own ms)"
    status=1
  fi
  exit $status
' measure "$bench" "$build/program" "$runs"
