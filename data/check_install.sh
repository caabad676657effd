#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks the installed files: both programs,
# the menu entry (through desktop-file-validate when it is there), the ".kvshow" file type
# (through update-mime-database when it is there) and the icon.
#   data/check_install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_install.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
for f in bin/kvplayer bin/kvtool share/applications/kvplayer.desktop \
         share/mime/packages/kvplayer.xml share/icons/hicolor/scalable/apps/kvplayer.svg; do
  if [ ! -f "$prefix/$f" ]; then
    echo "missing after install: $f" >&2
    fail=1
  fi
done
for f in bin/kvplayer bin/kvtool; do
  if [ -f "$prefix/$f" ] && [ ! -x "$prefix/$f" ]; then
    echo "not executable after install: $f" >&2
    fail=1
  fi
done
[ "$fail" -eq 0 ] || exit 1

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/kvplayer.desktop"
else
  echo "desktop-file-validate not found: the menu entry is not validated"
fi

if command -v update-mime-database >/dev/null; then
  # It notes that the scratch prefix is outside the search path; shown only on failure.
  out=$(update-mime-database "$prefix/share/mime" 2>&1) || { echo "$out" >&2; exit 1; }
  if ! grep -q '^application/x-kvshow:\*\.kvshow$' "$prefix/share/mime/globs"; then
    echo "$out" >&2
    echo "the file type of .kvshow files did not register" >&2
    exit 1
  fi
else
  echo "update-mime-database not found: the file type is not checked"
fi
echo "install layout ok"
