#!/usr/bin/env bash
# Builds lorq (the module and the lorq command, preset "dev") and shows it at work on the bundled
# picture host/cli/examples/harbour.png: converts it to a 72 x 28 picture message in OTB and in
# WBMP, reads both back with `lorq info`, and writes PNG previews of them, 4 times enlarged.
# The files go to build/dev/demo/ (or $LORQ_DEMO_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# The build packages of tools/packages.txt: installed when missing and run as root, else named.
bash tools/install-packages.sh build

echo "== building lorq (build/dev) =="
cmake --preset dev >/dev/null
cmake --build --preset dev --target lorq_cli -j "$jobs"

lorq=build/dev/lorq
picture=host/cli/examples/harbour.png
out=${LORQ_DEMO_DIR:-build/dev/demo}
mkdir -p "$out"

echo "== converting $picture =="
set -x
"$lorq" convert --fit 72x28 "$picture" "$out/harbour.otb"
"$lorq" convert --fit 72x28 "$picture" "$out/harbour.wbmp"
"$lorq" info "$out/harbour.otb" "$out/harbour.wbmp"
"$lorq" convert --scale 4 "$out/harbour.otb" "$out/harbour-otb-preview.png"
"$lorq" convert --scale 4 "$out/harbour.wbmp" "$out/harbour-wbmp-preview.png"
{ set +x; } 2>/dev/null

echo "== done: the previews are $out/harbour-otb-preview.png and $out/harbour-wbmp-preview.png =="
