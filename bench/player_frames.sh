#!/usr/bin/env bash
# Frame figures of the whole player in a 1280 x 720 window of a virtual X server (run by
# hand after a release build; ctest does not run it): frames a second and the intervals
# between frames over 25 ms, counted from the player's frame log (a line per frame put on
# the screen), beside one textured quad (a 12 MP picture zooming and turning) presented on
# a 60 Hz schedule by a bare SDL + OpenGL program in the same run.
#   - a 12 MP photograph zooming under a turning box;
#   - the demo show;
#   - slide 3 of the demo (a masked viewport).
# Goal: 60 frames a second (59 or more counted), no interval over 25 ms.
#   bench/player_frames.sh [BUILD_DIR]      (default build/release)
# Exit code: 0 every goal met, 1 a goal missed, 2 a figure could not be measured.
source "$(dirname "$0")/player_common.sh"
bench_require
start_xserver

seconds=10

mkdir -p "$work/moving/pictures"
"$make_photo" 4000 3000 2 "$work/moving/pictures/photo.jpg"
printf '%s\r\n' \
  '[Main]' "opt_scr_width=$screen_w" "opt_scr_height=$screen_h" 'opt_scr_full=0' 'opt_scr_caption=moving' \
  'opt_repeat=stop' '' \
  '[Times]' 'opt_slidescount=1' 'opt_synchpos1=120000' '' \
  '[Slide1]' 'slideid=moving' \
  'object Image:' '  ImageName=pictures\photo.jpg' '  FitMode=Cover' \
  '  object KeyPoint:' '    Origin=SlideBegin' '    Time=0' '    ScaleX=100' '    ScaleY=100' '  end' \
  '  object KeyPoint:' '    Origin=SlideBegin' '    Time=60000' '    ScaleX=180' '    ScaleY=180' '  end' \
  'end' \
  'object Box:' '  Size=360,360' '  Color1=#3060A0' '  Alpha1=160' \
  '  object KeyPoint:' '    Origin=SlideBegin' '    Time=0' '    Angle=0' '  end' \
  '  object KeyPoint:' '    Origin=SlideBegin' '    Time=60000' '    Angle=3600' '  end' \
  'end' >"$work/moving/Project.kvl"
pack_show "$work/moving" "$work/moving.kvshow"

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
bench_exit
