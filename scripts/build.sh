#!/usr/bin/env bash
# Configures and builds one flavour of the tree.
#   scripts/build.sh [release|sanitize|fuzz] [ninja targets...]
# Build folders: build/release, build/sanitize, build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift || true
dir=build/$flavour
args=(-G Ninja -DKV_WERROR=ON)
case "$flavour" in
  release)  args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) args+=(-DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCH=OFF) ;;
  fuzz)     args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF
                   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "build.sh: unknown flavour '$flavour'" >&2; exit 2 ;;
esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" "${args[@]}"
fi
cmake --build "$dir" -- "$@"
