#!/usr/bin/env bash
# Builds and runs the whole suite: Linux (lorq.so), Linux under ASan + UBSan, and the Windows
# product (lorq.dll) under Wine when the cross compiler and Wine are installed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

run_preset() {
  local preset=$1
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
}

run_preset dev
run_preset asan

if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  export WINEPREFIX="${LORQ_WINEPREFIX:-$(mktemp -d /tmp/lorq-wine.XXXXXX)}" WINEDEBUG=-all WINEARCH=win64
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
  run_preset win32
else
  echo "== win32 == SKIPPED: the Windows suite needs i686-w64-mingw32-g++-posix and wine (see README)"
fi
