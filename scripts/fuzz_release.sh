#!/usr/bin/env bash
# Before a release: every fuzz target for an hour (or SECONDS each), after the check that
# a planted undefined behaviour fails a run. Far too long for CI, which runs
# scripts/fuzz.sh briefly.
#   scripts/fuzz_release.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/fuzz.sh --self-test
bash scripts/fuzz.sh "${1:-3600}"
