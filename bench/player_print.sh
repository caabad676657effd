#!/usr/bin/env bash
# Print action to print dialog in the whole player, in a 1280 x 720 window of a virtual X
# server (run by hand after a release build; ctest does not run it). A click (xdotool) on
# the show's print button, a box turning over a 12 MP photograph zooming; the time runs
# from just before the click is sent to the dialog presented on the screen (the player's
# frame log records it once its window is mapped and its first picture presented). Five
# tries, the dialog closed with Esc between them. Reference: a bare SDL program that opens
# a window of the dialog's size, drawn by SDL's software renderer, on a click, in the same
# run and measured the same way.
# Goal: under 300 ms (the median of the tries; the longest is shown beside it).
#   bench/player_print.sh [BUILD_DIR]      (default build/release)
# Exit code: 0 every goal met, 1 a goal missed, 2 a figure could not be measured.
source "$(dirname "$0")/player_common.sh"
bench_require
start_xserver

tries=5
caption="kv print bench"
mkdir -p "$work/print/pictures"
"$make_photo" 4000 3000 2 "$work/print/pictures/photo.jpg"
printf '%s\r\n' \
  '[Main]' "opt_scr_width=$screen_w" "opt_scr_height=$screen_h" 'opt_scr_full=0' 'opt_scr_caption=printing' \
  'opt_repeat=stop' 'opt_pausewheninactive=0' "opt_lng_print_caption=$caption" '' \
  '[Times]' 'opt_slidescount=1' 'opt_synchpos1=120000' '' \
  '[Slide1]' 'slideid=printing' \
  'object Image:' '  ImageName=pictures\photo.jpg' '  FitMode=Cover' \
  '  object KeyPoint:' '    Origin=SlideBegin' '    Time=0' '    ScaleX=100' '    ScaleY=100' '  end' \
  '  object KeyPoint:' '    Origin=SlideBegin' '    Time=60000' '    ScaleX=180' '    ScaleY=180' '  end' \
  'end' \
  'object Box:' '  Size=360,360' '  Color1=#3060A0' '  Alpha1=160' '  Action=print' \
  '  object KeyPoint:' '    Origin=SlideBegin' '    Time=0' '    Angle=0' '  end' \
  '  object KeyPoint:' '    Origin=SlideBegin' '    Time=60000' '    Angle=3600' '  end' \
  'end' >"$work/print/Project.kvl"
pack_show "$work/print" "$work/print.kvshow"

# Clicks the middle of a window $tries times, each time timing the click to the first
# "dialog shown" line of the log after it, then closing the dialog (caption: a pattern)
# with Esc. Prints "MEDIAN_MS LONGEST_MS", or nothing when a dialog did not show.
click_to_dialog() {
  local window=$1 log=$2 dialog_name=$3 times=() t sent shown dialog
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 0.3
  for _ in $(seq $tries); do
    t=$EPOCHREALTIME
    sent=${t/./}
    xdotool click 1
    shown=$(wait_line "$log" "dialog shown" 10 "$sent") || return 0
    times+=($(((shown - sent) / 1000)))
    dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "$dialog_name" | head -n1) || true
    [ -n "$dialog" ] || return 0
    xdotool windowfocus --sync "$dialog" key Escape
    for _ in $(seq 100); do
      xdotool search --onlyvisible --name "$dialog_name" >/dev/null 2>&1 || break
      sleep 0.02
    done
    sleep 0.7
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[NR] }'
}

# The reference first, alone in the server.
launch_out=$work/ref_dialog.txt launch "$ref_window" dialog $screen_w $screen_h 282 86
ref_pid=$pid
wait_line "$work/ref_dialog.txt" "frame" 15 >/dev/null || bench_fail "the reference's window did not show"
ref_win=$(timeout 10 xdotool search --sync --onlyvisible --name '^ref_window$' | head -n1) || true
[ -n "$ref_win" ] || bench_fail "the reference's window was not found"
ref_median= ref_longest=
read -r ref_median ref_longest < <(click_to_dialog "$ref_win" "$work/ref_dialog.txt" '^ref_dialog$') || true
stop_program "$ref_pid"
[ -n "${ref_median:-}" ] || bench_fail "the reference's second window did not show"

launch_player "$work/print.kvshow"
wait_line "$frames" "window shown" 20 >/dev/null || bench_fail "the player's window did not show"
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^printing$' | head -n1) || true
[ -n "$window" ] || bench_fail "the player's window was not found"
sleep 2  # clicks in the first second are not taken; the photograph is built meanwhile
median= longest=
read -r median longest < <(click_to_dialog "$window" "$frames" "^$caption\$") || true
stop_program "$pid"

table_header
if [ -z "${median:-}" ]; then
  echo "player_print: the print dialog did not show" >&2
  unmeasured=1
else
  table_row "click to print dialog on screen (longest ${longest} ms)" "$median" "$ref_median" ms "< 300 ms" \
    "$(below "$median" 300)"
fi
bench_exit
