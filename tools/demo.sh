#!/usr/bin/env bash
# Builds lorq (the module and the lorq command, preset "dev") and shows it at work on the bundled
# picture host/cli/examples/harbour.png: converts it to a 72 x 28 picture message in OTB and in
# WBMP, reads both back with `lorq info`, and writes PNG previews of them, 4 times enlarged.
# The files go to build/dev/demo/ (or $LORQ_DEMO_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# What the build of the command needs from Debian; a new machine may lack the GIF and resizing
# libraries. Installed here when missing and run as root, else named.
packages=(g++ cmake ninja-build pkg-config libgtest-dev libpng-dev libjpeg-dev libgif-dev libstb-dev)
if command -v dpkg-query >/dev/null; then
  missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed || missing+=("$package")
  done
  if [[ ${#missing[@]} -gt 0 ]]; then
    if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
      echo "== installing ${missing[*]} =="
      DEBIAN_FRONTEND=noninteractive apt-get update -qq
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
      echo "demo: first install: sudo apt-get install ${missing[*]}" >&2
      exit 1
    fi
  fi
fi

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
