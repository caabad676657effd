#!/usr/bin/env bash
# Frame figures of the whole player in a 1280 x 720 window of a virtual X server (run by
# hand after a release build; ctest does not run it): frames a second and the intervals
# between frames over 25 ms, counted from the player's frame log (a line per frame put on
# the screen), beside one textured quad (a 12 MP picture zooming and turning) presented on
# a 60 Hz schedule by a bare SDL + OpenGL program in the same run.
#   - a 12 MP photograph zooming under a turning box;
#   - the demo show;
#   - slide 3 of the demo (a masked viewport);
#   - the photograph with the print dialog open (the show goes on while it has the focus),
#     against the same run before the dialog opened and after it closed.
# Goal: 60 frames a second (59 or more counted), no interval over 25 ms; with the print
# dialog open at least 95 % of the frames a second without it.
#   bench/player_frames.sh [BUILD_DIR]      (default build/release)
# Exit code: 0 every goal met, 1 a goal missed, 2 a figure could not be measured.
source "$(dirname "$0")/player_common.sh"
bench_require
start_xserver

seconds=10

mkdir -p "$work/moving/pictures"
"$make_photo" 4000 3000 2 "$work/moving/pictures/photo.jpg"
# The moving show; its arguments are more lines of [Main] and of the box.
moving_project() {
  local main=() box=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do main+=("$1"); shift; done
  shift || true
  box=("$@")
  printf '%s\r\n' \
    '[Main]' "opt_scr_width=$screen_w" "opt_scr_height=$screen_h" 'opt_scr_full=0' 'opt_scr_caption=moving' \
    'opt_repeat=stop' ${main[@]+"${main[@]}"} '' \
    '[Times]' 'opt_slidescount=1' 'opt_synchpos1=120000' '' \
    '[Slide1]' 'slideid=moving' \
    'object Image:' '  ImageName=pictures\photo.jpg' '  FitMode=Cover' \
    '  object KeyPoint:' '    Origin=SlideBegin' '    Time=0' '    ScaleX=100' '    ScaleY=100' '  end' \
    '  object KeyPoint:' '    Origin=SlideBegin' '    Time=60000' '    ScaleX=180' '    ScaleY=180' '  end' \
    'end' \
    'object Box:' '  Size=360,360' '  Color1=#3060A0' '  Alpha1=160' ${box[@]+"${box[@]}"} \
    '  object KeyPoint:' '    Origin=SlideBegin' '    Time=0' '    Angle=0' '  end' \
    '  object KeyPoint:' '    Origin=SlideBegin' '    Time=60000' '    Angle=3600' '  end' \
    'end'
}
moving_project >"$work/moving/Project.kvl"
pack_show "$work/moving" "$work/moving.kvshow"
# The same with the turning box as a print button, the show going on while the print
# dialog has the focus.
dialog_caption="kv frames dialog"
mkdir -p "$work/moving_print"
cp -r "$work/moving/pictures" "$work/moving_print/pictures"
moving_project 'opt_pausewheninactive=0' "opt_lng_print_caption=$dialog_caption" -- '  Action=print' \
  >"$work/moving_print/Project.kvl"
pack_show "$work/moving_print" "$work/moving_print.kvshow"

# The reference: frames from 1 s after its first to 1 + $seconds s.
launch_out=$work/ref_quad.txt launch "$ref_window" quad $screen_w $screen_h 4000 3000 $((seconds + 2))
wait "$pid" 2>/dev/null || true
ref_first=$(awk '$2 == "frame" { print $1; exit }' "$work/ref_quad.txt")
[ -n "$ref_first" ] || bench_fail "the reference drew nothing"
read -r ref_fps ref_over ref_longest < <(frame_stats "$work/ref_quad.txt" $((ref_first + 1000000)) $((ref_first + (1 + seconds) * 1000000)))

table_header
frames_row() {  # what, show, settle seconds, measured seconds, extra player arguments...
  local what=$1 show=$2 settle=$3 span=$4
  shift 4
  launch_player "$show" "$@"
  local shown from
  shown=$(wait_line "$frames" "window shown" 15) || bench_fail "the player's window did not show ($what)"
  from=$(awk -v s="$settle" -v t="$shown" 'BEGIN { printf "%.0f", t + s * 1e6 }')
  sleep "$(awk -v a="$settle" -v b="$span" 'BEGIN { print a + b + 0.2 }')"
  stop_program "$pid"
  local fps over longest
  read -r fps over longest < <(frame_stats "$frames" "$from" $((from + span * 1000000)))
  if [ "$fps" = 0 ]; then
    echo "player_frames: no frames counted ($what)" >&2
    unmeasured=1
  fi
  table_row "$what: frames a second" "$fps" "$ref_fps" "" ">= 59" "$(at_least "$fps" 59)"
  table_row "  intervals over 25 ms (longest ${longest} ms)" "$over" "$ref_over" "" "0" "$(below "$over" 1)"
}
frames_row "12 MP photo zooming, turning box" "$work/moving.kvshow" 1 $seconds
frames_row "the demo show" "$demo" 1 $seconds
# Slide 3 stands from 8800 ms (its transition done) to 11800 ms.
frames_row "slide 3 of the demo (masked viewport)" "$demo" 0.2 2 -time 8800

# The print dialog open over the moving show against the same show without it, in one run
# of the player: the frames of $seconds s before the click on the box (from 3 s after the
# window showed, the photograph built), of $seconds s from 0.5 s after the dialog showed,
# and of $seconds s from 0.5 s after Esc closed it; the two without the dialog averaged,
# so that a load changing meanwhile weighs on both sides alike. The intervals over 25 ms
# are shown beside those before the dialog.
dialog_row() {
  launch_player "$work/moving_print.kvshow"
  local shown window from sent t opened dialog closed
  shown=$(wait_line "$frames" "window shown" 15) || bench_fail "the player's window did not show (dialog)"
  window=$(timeout 10 xdotool search --sync --onlyvisible --name '^moving$' | head -n1) || true
  [ -n "$window" ] || bench_fail "the player's window was not found (dialog)"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  from=$((shown + 3000000))
  sleep "$(awk -v s="$seconds" 'BEGIN { print 3.1 + s }')"
  t=$EPOCHREALTIME
  sent=${t/./}
  xdotool click 1
  opened=$(wait_line "$frames" "dialog shown" 10 "$sent") || bench_fail "the print dialog did not show"
  sleep "$(awk -v s="$seconds" 'BEGIN { print 0.6 + s }')"
  dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "^$dialog_caption\$" | head -n1) || true
  [ -n "$dialog" ] || bench_fail "the print dialog was not found"
  xdotool windowfocus --sync "$dialog" key Escape
  t=$EPOCHREALTIME
  closed=${t/./}
  sleep "$(awk -v s="$seconds" 'BEGIN { print 0.6 + s }')"
  stop_program "$pid"
  local fps over longest fps_open over_open longest_open fps_after rest
  read -r fps over longest < <(frame_stats "$frames" "$from" $((from + seconds * 1000000)))
  read -r fps_open over_open longest_open < <(frame_stats "$frames" $((opened + 500000)) \
    $((opened + 500000 + seconds * 1000000)))
  read -r fps_after rest < <(frame_stats "$frames" $((closed + 500000)) $((closed + 500000 + seconds * 1000000)))
  if [ "$fps" = 0 ] || [ "$fps_open" = 0 ] || [ "$fps_after" = 0 ]; then
    echo "player_frames: no frames counted (print dialog)" >&2
    unmeasured=1
  fi
  local without share
  without=$(awk -v a="$fps" -v b="$fps_after" 'BEGIN { printf "%.1f", (a + b) / 2 }')
  share=$(awk -v a="$fps_open" -v b="$without" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print 0 }')
  table_row "print dialog open: frames a second (reference: closed)" "$fps_open" "$without" "" ">= 0.95 ratio" \
    "$(at_least "$share" 0.95)"
  table_row "  intervals over 25 ms (longest ${longest_open} ms; closed ${longest} ms)" "$over_open" "$over" "" "-" "-"
}
dialog_row
bench_exit
