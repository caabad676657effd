#!/usr/bin/env bash
# Start-up and idle figures of the player in a virtual X server (not a unit test; ctest
# does not run it):
#   (a) time from process start to the first frame on screen, with the demo show; the
#       main window reports it on standard error as
#       "Main window: first frame on screen after N ms"       target: under 500 ms
#   (b) processor use of the player while a still slide stands, in percent of one core,
#       from utime + stime of /proc/PID/stat over about 5 s     target: under 3 %
#
#   bench/player_start.sh [BUILD_DIR]      (default build/release, built beforehand)
# Exit code: 0 both targets met, 1 a target missed, 2 a figure could not be measured.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
if [ -z "${KV_BENCH_IN_XVFB:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "player_start: xvfb-run is missing (scripts/setup.sh installs it)" >&2
    exit 2
  fi
  exec env KV_BENCH_IN_XVFB=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$0" "$build"
fi

player=$build/apps/kvplayer/kvplayer
tool=$build/apps/kvtool/kvtool
demo=$build/demo/demo.kvshow
for f in "$player" "$tool" "$demo"; do
  if [ ! -e "$f" ]; then
    echo "player_start: $f is missing; build first (bash scripts/build.sh release)" >&2
    exit 2
  fi
done

first_frame_timeout_s=10
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the player on a show in the background; pid and its standard error file are set.
start_player() {
  stderr_file=$work/stderr_$1.txt
  : > "$stderr_file"  # the background child opens it only later
  "$player" -log "$2" 2>"$stderr_file" >/dev/null &
  pid=$!
}

# Waits for the first-frame line; prints N. Fails with a message on timeout or when the
# player ends first.
wait_first_frame() {
  local deadline=$((SECONDS + first_frame_timeout_s)) line
  while [ $SECONDS -lt $deadline ]; do
    line=$(grep -m1 -o 'Main window: first frame on screen after [0-9]* ms' "$stderr_file" || true)
    if [ -n "$line" ]; then
      line=${line#Main window: first frame on screen after }
      echo "${line% ms}"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "player_start: kvplayer ended before its first frame; its standard error:" >&2
      tail -n 20 "$stderr_file" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "player_start: no \"Main window: first frame on screen after N ms\" line within" \
       "${first_frame_timeout_s} s; the last lines of its standard error:" >&2
  tail -n 20 "$stderr_file" >&2
  return 1
}

# Asks the player to close with Esc; kills it when it does not end within 3 s.
stop_player() {
  if command -v xdotool >/dev/null; then
    local window
    window=$(timeout 5 xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
    if [ -n "$window" ]; then
      timeout 5 xdotool key --window "$window" Escape 2>/dev/null || true
    else
      timeout 5 xdotool key Escape 2>/dev/null || true
    fi
    for _ in $(seq 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  wait "$pid" 2>/dev/null || true
  pid=
}

# utime + stime of the process, in clock ticks.
cpu_ticks() {
  # The command name (field 2) may hold blanks: count the fields after its ")".
  local stat fields
  stat=$(cat "/proc/$1/stat")
  read -r -a fields <<< "${stat##*) }"
  # fields[0] is field 3 (state): utime is field 14, stime field 15.
  echo $(( fields[11] + fields[12] ))
}

# (a) First frame of the demo show.
start_player demo "$demo"
if ! first_ms=$(wait_first_frame); then exit 2; fi
stop_player

# (b) A show of one still slide: a single box that stands for a minute.
mkdir -p "$work/still"
printf '%s\r\n' \
  '[Main]' 'opt_scr_width=640' 'opt_scr_height=360' 'opt_scr_full=0' 'opt_scr_caption=still' \
  'opt_repeat=stop' '' \
  '[Times]' 'opt_slidescount=1' 'opt_synchpos1=60000' '' \
  '[Slide1]' 'slideid=still' \
  'object Box:' '  Size=400,200' '  Color1=#3060A0' 'end' > "$work/still/Project.kvl"
"$tool" pack "$work/still" -o "$work/still.kvshow" >/dev/null

start_player still "$work/still.kvshow"
if ! wait_first_frame >/dev/null; then exit 2; fi
sleep 1  # the opening settles
hz=$(getconf CLK_TCK)
t0=$(date +%s%N)
c0=$(cpu_ticks "$pid")
sleep 5
c1=$(cpu_ticks "$pid")
t1=$(date +%s%N)
stop_player
cpu_percent=$(awk -v c="$((c1 - c0))" -v hz="$hz" -v ns="$((t1 - t0))" \
  'BEGIN { printf "%.2f", 100 * (c / hz) / (ns / 1e9) }')

verdict() { if [ "$1" = 1 ]; then echo "ok"; else echo "OVER TARGET"; fi; }
ok_a=$([ "$first_ms" -lt 500 ] && echo 1 || echo 0)
ok_b=$(awk -v p="$cpu_percent" 'BEGIN { print (p < 3) ? 1 : 0 }')
printf 'first frame on screen:         %6s ms     (target < 500 ms)  %s\n' "$first_ms" "$(verdict "$ok_a")"
printf 'processor on a still slide:    %6s %%      (target < 3 %%)     %s\n' "$cpu_percent" "$(verdict "$ok_b")"
[ "$ok_a" = 1 ] && [ "$ok_b" = 1 ] || exit 1
