#!/usr/bin/env bash
# Every figure of the whole player: start-up and standing (player_start.sh), frames
# (player_frames.sh), key to changed pixels (player_jumps.sh), print action to dialog
# (player_print.sh), one table each.
#   bench/player_bench.sh [BUILD_DIR]      (default build/release)
# Exit code: 2 when a figure could not be measured, else 1 when a goal was missed, else 0.
set -uo pipefail
here=$(dirname "$0")
worst=0
for script in player_start.sh player_frames.sh player_jumps.sh player_print.sh; do
  echo "== ${script%.sh}"
  bash "$here/$script" "$@"
  code=$?
  if [ $code -eq 2 ] || { [ $code -eq 1 ] && [ $worst -eq 0 ]; }; then worst=$code; fi
  if [ $code -gt 2 ]; then worst=2; fi
  echo
done
exit $worst
