# Shared by the player benchmarks (bench/player_*.sh); sourced, not run.
#
# Each benchmark runs the real player in a virtual X server of its own, beside a reference
# program run in the same server and the same minute, and prints each figure, its
# reference, their ratio and the goal. Times come from the player's frame log
# (KV_FRAME_LOG: a line "<microseconds since 1970> <what>" per frame put on the screen,
# per key taken and when the window first shows) against the moment the process was
# started (taken by the shell just before it replaces itself with the program).
#
# Exit codes of the scripts: 0 every goal met, 1 a goal missed, 2 a figure not measurable.

set -euo pipefail

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build/release}
case "$build" in /*) ;; *) build=$bench_root/$build ;; esac
player=$build/apps/kvplayer/kvplayer
tool=$build/apps/kvtool/kvtool
ref_window=$build/bench/ref_window
make_photo=$build/bench/make_photo
demo=$build/demo/demo.kvshow

screen_w=1280
screen_h=720
work=$(mktemp -d)
xvfb_pid=
started_pids=()
missed=0
unmeasured=0

bench_cleanup() {
  local p
  for p in "${started_pids[@]}"; do
    if kill -0 "$p" 2>/dev/null; then kill "$p" 2>/dev/null || true; fi
  done
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap bench_cleanup EXIT

bench_fail() {  # message: the figure cannot be measured
  echo "$(basename "$0"): $*" >&2
  exit 2
}

bench_require() {
  local f
  for f in "$player" "$tool" "$ref_window" "$make_photo" "$demo"; do
    [ -e "$f" ] || bench_fail "$f is missing; build first (bash scripts/build.sh release)"
  done
  for f in Xvfb xdotool awk; do
    command -v "$f" >/dev/null || bench_fail "$f is missing (scripts/setup.sh installs it)"
  done
}

# Starts a virtual X server of our own (its processor time is measured too).
start_xserver() {
  local fifo=$work/displayfd
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -noreset -nolisten tcp 3>"$fifo" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local number
  if ! read -r -t 10 number <"$fifo"; then bench_fail "the virtual X server did not start: $(cat "$work/xvfb.log")"; fi
  export DISPLAY=:$number
  unset WAYLAND_DISPLAY
}

# Runs a program in the background, its standard output into $launch_out (default: none);
# its start (microseconds since 1970, taken just before the shell turns into it) is set
# as $launch_us, and its process as $pid.
launch() {
  local stamp_file=$work/stamp_$RANDOM out=${launch_out:-/dev/null}
  (
    exec >"$out"
    t=$EPOCHREALTIME
    echo "${t/./}" >"$stamp_file"
    exec "$@"
  ) &
  pid=$!
  started_pids+=("$pid")
  local i
  for i in $(seq 1000); do
    [ -s "$stamp_file" ] && break
    sleep 0.01
  done
  [ -s "$stamp_file" ] || bench_fail "$1 did not start"
  launch_us=$(cat "$stamp_file")
}

# Starts the player on a show with a frame log; extra arguments follow the show.
# Sets $pid, $frames (its frame log) and $launch_us.
launch_player() {
  local show=$1
  shift
  frames=$work/frames_$RANDOM.log
  : >"$frames"
  launch env KV_FRAME_LOG="$frames" "$player" "$show" "$@"
}

# Stops a program we started (Esc for the player, then a signal).
stop_program() {
  local p=$1
  if kill -0 "$p" 2>/dev/null; then kill "$p" 2>/dev/null || true; fi
  for _ in $(seq 50); do
    kill -0 "$p" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$p" 2>/dev/null; then kill -9 "$p" 2>/dev/null || true; fi
  wait "$p" 2>/dev/null || true
}

# Waits until a line matching the pattern is in the file; prints its stamp.
wait_line() {
  local file=$1 pattern=$2 timeout_s=${3:-10} since=${4:-0} line
  local deadline=$((SECONDS + timeout_s))
  while [ $SECONDS -le $deadline ]; do
    line=$(awk -v s="$since" -v p="$pattern" '$1 > s && $0 ~ p { print $1; exit }' "$file")
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    sleep 0.01
  done
  return 1
}

# Processor time in nanoseconds of every thread of a process (schedstat).
cpu_ns() {
  local sum=0 t v
  for t in /proc/"$1"/task/*/schedstat; do
    read -r v _ <"$t" 2>/dev/null || continue
    sum=$((sum + v))
  done
  echo "$sum"
}

# Percent of one core taken by two processes (a program and the X server) over some
# seconds: prints "PROGRAM X".
cpu_share() {
  local p=$1 seconds=$2
  local a0 x0 t0 a1 x1 t1
  a0=$(cpu_ns "$p"); x0=$(cpu_ns "$xvfb_pid"); t0=$(date +%s%N)
  sleep "$seconds"
  a1=$(cpu_ns "$p"); x1=$(cpu_ns "$xvfb_pid"); t1=$(date +%s%N)
  awk -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.3f %.3f\n", 100 * a / t, 100 * x / t }'
}

# Frames a second and intervals over 25 ms of the "frame" lines of a log between two
# stamps: prints "FPS OVER25 LONGEST_MS".
frame_stats() {
  awk -v from="$2" -v to="$3" '
    $2 == "frame" && $1 >= from && $1 <= to {
      if (n > 0) { d = $1 - last; if (d > 25000) over++; if (d > longest) longest = d }
      if (n == 0) first = $1
      last = $1; n++
    }
    END {
      if (n < 2) { print "0 0 0"; exit }
      printf "%.1f %d %.1f\n", (n - 1) * 1e6 / (last - first), over, longest / 1000
    }' "$1"
}

# One row of the table: what, figure, reference, unit, goal text, verdict (ok/MISSED/-).
table_header() {
  printf '%-56s %10s %10s %8s  %-14s %s\n' "what" "player" "reference" "ratio" "goal" "verdict"
}
table_row() {
  local what=$1 value=$2 ref=$3 unit=$4 goal=$5 ok=$6 ratio
  ratio=$(awk -v v="$value" -v r="$ref" 'BEGIN { if (r + 0 > 0.0005) printf "%.2f", v / r; else print "-" }')
  printf '%-56s %8s%-2s %8s%-2s %8s  %-14s %s\n' "$what" "$value" "$unit" "$ref" "$unit" "$ratio" "$goal" "$ok"
  if [ "$ok" = MISSED ]; then missed=1; fi
}
# Whether value < limit (awk arithmetic): prints ok or MISSED.
below() { awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 < l + 0) ? "ok" : "MISSED" }'; }
at_least() { awk -v v="$1" -v l="$2" 'BEGIN { print (v + 0 >= l + 0) ? "ok" : "MISSED" }'; }

# Packs a folder holding Project.kvl into a show.
pack_show() {
  "$tool" pack "$1" -o "$2" >/dev/null
}

bench_exit() {
  if [ "$unmeasured" = 1 ]; then exit 2; fi
  if [ "$missed" = 1 ]; then exit 1; fi
  exit 0
}
