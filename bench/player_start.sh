#!/usr/bin/env bash
# Start-up and standing figures of the whole player in a virtual X server (run by hand
# after a release build; ctest does not run it):
#   - process start to the first frame with content on the screen (the demo show), beside
#     a bare SDL + OpenGL window's process start to its first swap; median of 5 runs;
#     goal under 150 ms, and no frame of only the blank before the show comes first;
#   - processor time of all the player's threads over 10 s on a still slide and standing
#     at a barrier, with the X server's share beside it, against the bare window idling;
#     goal under 0.3 % of one core.
#   bench/player_start.sh [BUILD_DIR]      (default build/release)
# Exit code: 0 every goal met, 1 a goal missed, 2 a figure could not be measured.
source "$(dirname "$0")/player_common.sh"
bench_require
start_xserver

runs=5
idle_s=10

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# ---- first frame with content
player_ms=()
main_ms=()
ref_ms=()
blank_first=0
for _ in $(seq $runs); do
  ref_out=$work/ref_first.txt
  launch_out=$ref_out launch "$ref_window" first $screen_w $screen_h
  wait "$pid" 2>/dev/null || true
  first=$(awk '$2 == "frame" { print $1; exit }' "$ref_out")
  [ -n "$first" ] || bench_fail "the reference window drew nothing"
  ref_ms+=($(((first - launch_us) / 1000)))

  launch_player "$demo"
  shown=$(wait_line "$frames" "window shown" 10) || bench_fail "the player's window did not show within 10 s"
  player_ms+=($(((shown - launch_us) / 1000)))
  main_line=$(awk '$2 == "main" { print $1; exit }' "$frames")
  [ -n "$main_line" ] && main_ms+=($(((main_line - launch_us) / 1000)))
  first_line=$(awk '$2 == "frame" { print; exit }' "$frames")
  if ! echo "$first_line" | awk '{ for (i = 5; i <= NF; i++) if ($i >= 0) found = 1 } END { exit !found }'; then
    blank_first=1
  fi
  stop_program "$pid"
done
p=$(printf '%s\n' "${player_ms[@]}" | median)
r=$(printf '%s\n' "${ref_ms[@]}" | median)

table_header
table_row "process start to first frame with content (demo)" "$p" "$r" ms "< 150 ms" "$(below "$p" 150)"
if [ ${#main_ms[@]} -gt 0 ]; then
  table_row "  of which process start to main()" "$(printf '%s\n' "${main_ms[@]}" | median)" "-" ms "" "-"
fi
if [ "$blank_first" = 1 ]; then
  table_row "first frame shows a slide (not the blank before)" 0 1 "" "yes" MISSED
fi

# ---- standing
mkdir -p "$work/still" "$work/barrier"
printf '%s\r\n' \
  '[Main]' "opt_scr_width=$screen_w" "opt_scr_height=$screen_h" 'opt_scr_full=0' 'opt_scr_caption=still' \
  'opt_repeat=stop' '' \
  '[Times]' 'opt_slidescount=1' 'opt_synchpos1=120000' '' \
  '[Slide1]' 'slideid=still' \
  'object Box:' '  Size=400,200' '  Color1=#3060A0' 'end' >"$work/still/Project.kvl"
pack_show "$work/still" "$work/still.kvshow"
printf '%s\r\n' \
  '[Main]' "opt_scr_width=$screen_w" "opt_scr_height=$screen_h" 'opt_scr_full=0' 'opt_scr_caption=barrier' \
  'opt_repeat=stop' '' \
  '[Times]' 'opt_slidescount=2' 'opt_synchpos1=1000' 'opt_synchpos2=60000' '' \
  '[Slide1]' 'slideid=first' 'Pers_EndAction=pause' \
  'object Box:' '  Size=400,200' '  Color1=#A06030' 'end' '' \
  '[Slide2]' 'slideid=second' \
  'object Box:' '  Size=200,400' '  Color1=#30A060' 'end' >"$work/barrier/Project.kvl"
pack_show "$work/barrier" "$work/barrier.kvshow"

idle_row() {  # what, show
  launch_player "$2"
  wait_line "$frames" "window shown" 10 >/dev/null || bench_fail "the player's window did not show ($1)"
  sleep 2.5  # the opening settles (and the barrier show reaches its barrier after 1 s)
  read -r player_cpu player_x < <(cpu_share "$pid" $idle_s)
  stop_program "$pid"
  table_row "$1, all threads (% of a core)" "$player_cpu" "$ref_cpu" % "< 0.3 %" "$(below "$player_cpu" 0.3)"
  table_row "  the X server meanwhile" "$player_x" "$ref_x" % "" "-"
}

launch "$ref_window" idle $screen_w $screen_h
sleep 1
read -r ref_cpu ref_x < <(cpu_share "$pid" $idle_s)
stop_program "$pid"
idle_row "a still slide standing" "$work/still.kvshow"
idle_row "standing at a barrier" "$work/barrier.kvshow"
bench_exit
