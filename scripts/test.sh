#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end tests, the same tests built
# with address and undefined-behaviour sanitizers, and a short run of each fuzz target.
#   KV_SANITIZE=0 skips the sanitizer pass; KV_FUZZ_SECONDS=0 skips fuzzing (default: 18 s
#   per target, after the check that a planted undefined behaviour fails a run).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs=$(nproc)

echo "== include order of the libraries"
python3 scripts/check_layers.py

echo "== release build and tests"
bash scripts/build.sh release
mkdir -p build
ctest --test-dir build/release --output-on-failure -j "$jobs" 2>&1 | tee build/release-ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ]

if [ "${KV_SANITIZE:-1}" != 0 ]; then
  echo "== sanitizer build and tests"
  bash scripts/build.sh sanitize
  # Mesa leaks a few bytes from an unloaded driver, SDL a few in libdbus: neither is ours.
  ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
fi

# A short run of each target (scripts/fuzz_release.sh runs them for an hour each).
if [ "${KV_FUZZ_SECONDS:-18}" != 0 ]; then
  echo "== fuzz targets"
  bash scripts/fuzz.sh --self-test
  bash scripts/fuzz.sh "${KV_FUZZ_SECONDS:-18}"
fi

# Printed last so that CI sees the verdict of the main test run.
grep -E 'tests passed|tests failed' build/release-ctest.log | tail -n 1
