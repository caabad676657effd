#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds.
#   scripts/fuzz.sh [SECONDS]      every target of fuzz/ for SECONDS each (default 30)
#   scripts/fuzz.sh --self-test    checks that a planted undefined behaviour fails a run
# A crash, a leak, a memory error or undefined behaviour fails the run (the targets are
# built with -fno-sanitize-recover=undefined, and UBSan halts on its first report).
# Per target, fuzz/dicts/NAME.dict is the dictionary when it exists (the readers of project
# texts share ini.dict); the container and INI readers get inputs of up to 1 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# run_target BINARY SECONDS: 0 when the run found nothing.
run_target() {
  local f=$1 secs=$2 name base corpus
  name=$(basename "$f")
  base=${name%_fuzz}
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  mkdir -p build/fuzz/artifacts
  local args=(-max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0
              -artifact_prefix="build/fuzz/artifacts/$name-")
  local dict=fuzz/dicts/$base.dict
  case "$base" in
    show_source|transition_filter|path_modifiers|file_map|key_map|soundtrack|navbar_description) dict=fuzz/dicts/ini.dict ;;  # project texts
  esac
  [ -f "$dict" ] && args+=(-dict="$dict")
  case "$base" in
    ini|unpack|show_source|transition_filter) args+=(-max_len=1048576) ;;
  esac
  local inputs=("$corpus")
  [ -d "fuzz/seeds/$base" ] && inputs+=("fuzz/seeds/$base")
  echo "-- $name for ${secs}s"
  "$f" "${args[@]}" "${inputs[@]}" 2>&1 | tail -n 2
  return "${PIPESTATUS[0]}"
}

if [ "${1:-}" = "--self-test" ]; then
  bash scripts/build.sh fuzz planted_ub_check
  rm -rf build/fuzz/corpus/planted_ub_check
  if run_target build/fuzz/fuzz/planted_ub_check 20; then
    echo "fuzz: self-test FAILED: planted undefined behaviour passed unseen" >&2
    exit 1
  fi
  echo "fuzz: self-test passed: planted undefined behaviour fails the run"
  exit 0
fi

secs=${1:-30}
bash scripts/build.sh fuzz
shopt -s nullglob
found=0
for f in build/fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  found=1
  run_target "$f" "$secs" || { echo "fuzz: $(basename "$f") found a fault" >&2; exit 1; }
done
[ $found = 1 ] || echo "fuzz: no targets yet"
