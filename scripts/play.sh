#!/usr/bin/env bash
# Sets up, builds and plays a show (by default the bundled demo show).
#   scripts/play.sh [SHOW]
# With a display (DISPLAY or WAYLAND_DISPLAY set) kvplayer plays the show in a window.
# Without one, kvtool plays its first ten seconds headless and writes a few frames as PNG
# pictures into build/release/play-frames.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
show=${1:-build/release/demo/demo.kvshow}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/apps/kvplayer/kvplayer -log "$show"
fi

frames=build/release/play-frames
rm -rf "$frames"
mkdir -p "$frames"
# The JSON lines of the run (notifications, positions) are kept beside the frames.
build/release/apps/kvtool/kvtool play "$show" --until 10000 --frames-at 1000,3000,5500,9000 \
  --out "$frames" > "$frames/play.jsonl"
count=$(find "$frames" -name '*.png' | wc -l)
if [ "$count" -eq 0 ]; then
  echo "play.sh: no display, and the headless run wrote no frames (see $frames/play.jsonl)" >&2
  exit 1
fi
echo "No display: the show played headless; $count frames are in $frames/"
