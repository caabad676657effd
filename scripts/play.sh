#!/usr/bin/env bash
# Sets up, builds and plays a show (by default the bundled demo show).
#   scripts/play.sh [SHOW]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
show=${1:-build/release/demo/demo.kvshow}
exec build/release/apps/kvplayer/kvplayer -log "$show"
