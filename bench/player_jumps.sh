#!/usr/bin/env bash
# Key to changed pixels in the whole player, on a show of six 24 MP photographs in a
# 1280 x 720 window of a virtual X server (run by hand after a release build; ctest does
# not run it). A key goes to the window (xdotool); the time runs from just before it is
# sent to the first frame the player puts on the screen that shows the slide the key
# leads to (the player's frame log names the slides of each frame). Reference: djpeg
# decoding the same picture, in the same run.
#   - Right from the first slide to the second;
#   - End, to the last slide;
#   - Home, back to the first.
# Goal: under 100 ms each.
#   bench/player_jumps.sh [BUILD_DIR]      (default build/release)
# Exit code: 0 every goal met, 1 a goal missed, 2 a figure could not be measured.
source "$(dirname "$0")/player_common.sh"
bench_require
command -v djpeg >/dev/null || bench_fail "djpeg is missing (scripts/setup.sh installs libjpeg-turbo-progs)"
start_xserver

count=6
settle_s=4
mkdir -p "$work/jumps/pictures"
{
  printf '%s\r\n' '[Main]' "opt_scr_width=$screen_w" "opt_scr_height=$screen_h" 'opt_scr_full=0' \
    'opt_scr_caption=jumps' 'opt_repeat=stop' '' '[Times]' "opt_slidescount=$count"
  for i in $(seq $count); do printf 'opt_synchpos%d=%d\r\n' "$i" $((i * 60000)); done
  for i in $(seq $count); do
    printf '%s\r\n' '' "[Slide$i]" "slideid=photo$i" 'object Image:' "  ImageName=pictures\\photo$i.jpg" \
      '  FitMode=Cover' 'end'
  done
} >"$work/jumps/Project.kvl"
for i in $(seq $count); do "$make_photo" 6000 4000 "$i" "$work/jumps/pictures/photo$i.jpg"; done
pack_show "$work/jumps" "$work/jumps.kvshow"

# Milliseconds djpeg takes for a picture (the best of three).
djpeg_ms() {
  local best= t0 t1 ms
  for _ in 1 2 3; do
    t0=$EPOCHREALTIME
    djpeg -outfile /dev/null "$1"
    t1=$EPOCHREALTIME
    ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

launch_player "$work/jumps.kvshow"
wait_line "$frames" "window shown" 20 >/dev/null || bench_fail "the player's window did not show"
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^jumps$' | head -n1) || true
[ -n "$window" ] || bench_fail "the player's window was not found"
sleep $settle_s  # the slides around the first and those kept ahead are built

table_header
jump_row() {  # what, key, the slide index it leads to, the picture of that slide
  local what=$1 key=$2 index=$3 picture=$4 t sent shown ms ref
  t=$EPOCHREALTIME
  sent=${t/./}
  xdotool key --window "$window" "$key"
  shown=$(awk -v s="$sent" -v want="$index" '
    $1 > s && $2 == "frame" { for (i = 5; i <= NF; i++) if ($i == want) { print $1; exit } }' "$frames")
  local deadline=$((SECONDS + 10))
  while [ -z "$shown" ] && [ $SECONDS -le $deadline ]; do
    sleep 0.01
    shown=$(awk -v s="$sent" -v want="$index" '
      $1 > s && $2 == "frame" { for (i = 5; i <= NF; i++) if ($i == want) { print $1; exit } }' "$frames")
  done
  if [ -z "$shown" ]; then
    echo "player_jumps: no frame showed slide $((index + 1)) after $key" >&2
    unmeasured=1
    return
  fi
  ms=$(((shown - sent) / 1000))
  ref=$(djpeg_ms "$picture")
  table_row "$what: key to changed pixels" "$ms" "$ref" ms "< 100 ms" "$(below "$ms" 100)"
  sleep $settle_s
}
jump_row "Right, to slide 2 (built ahead)" Right 1 "$work/jumps/pictures/photo2.jpg"
jump_row "End, to slide $count" End $((count - 1)) "$work/jumps/pictures/photo$count.jpg"
jump_row "Home, to slide 1" Home 0 "$work/jumps/pictures/photo1.jpg"
stop_program "$pid"
bench_exit
