#!/usr/bin/env bash
# Puts lorq's handset pictures beside its peers', to judge by eye. For every picture in IN_DIR
# it writes OUT_DIR/NAME.png, one row of previews, each enlarged pixel by pixel:
#   source     the picture fitted to the same size, in colour, over white
#   lorq       `lorq convert --fit WxH IN OUT.wbmp` (plus the arguments of each --lorq)
#   ImageMagick `convert-im6.q16 IN -resize WxH -monochrome`
#   netpbm     the picture (decoded and put on white by ImageMagick), then
#              `pamscale -xyfit W H | ppmtopgm | pamditherbw`
#
# Usage: tools/compare-previews.sh [OPTIONS] IN_DIR OUT_DIR
#   --size WxH        the box (default 72x28, a picture message; 72x14 for operator logos)
#   --scale N         the enlargement of each preview (default 8)
#   --lorq 'ARGS'     one more lorq column with these convert arguments, e.g. '--dither fs';
#                     give it several times to compare settings; '' is lorq's default
#   --no-peers        without the ImageMagick and netpbm columns
#   --sheet FILE      also one contact sheet of every row, scaled by --sheet-scale
#   --sheet-scale N   the enlargement in the contact sheet (default 3)
# Environment: LORQ, the lorq command (default build/dev/lorq).
# Needs ImageMagick 6 (convert-im6.q16) and netpbm.
set -euo pipefail

size=72x28
scale=8
sheet=
sheet_scale=3
peers=1
variants=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --size) size=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --lorq) variants+=("$2"); shift 2 ;;
    --no-peers) peers=0; shift ;;
    --sheet) sheet=$2; shift 2 ;;
    --sheet-scale) sheet_scale=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) echo "compare-previews: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [[ $# -ne 2 ]]; then
  echo "usage: tools/compare-previews.sh [OPTIONS] IN_DIR OUT_DIR (see --help)" >&2
  exit 2
fi
in_dir=$1
out_dir=$2
[[ ${#variants[@]} -gt 0 ]] || variants=("")
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || { echo "compare-previews: --size takes WxH, not $size" >&2; exit 2; }
width=${BASH_REMATCH[1]}
height=${BASH_REMATCH[2]}

root=$(cd "$(dirname "$0")/.." && pwd)
lorq=${LORQ:-$root/build/dev/lorq}
im=convert-im6.q16
for tool in "$lorq" "$im" pamscale ppmtopgm pamditherbw pnmtopng; do
  command -v "$tool" >/dev/null || { echo "compare-previews: $tool is missing" >&2; exit 1; }
done
# Labels need a font; without DejaVu the columns go unlabelled.
font=()
if "$im" -list font 2>/dev/null | grep -q 'Font: DejaVu-Sans$'; then font=(-font DejaVu-Sans); fi

mkdir -p "$out_dir"
work=$(mktemp -d "${TMPDIR:-/tmp}/lorq-previews.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A column: the preview with its label under it, on a light gray ground so white edges show.
labelled() {
  local picture=$1 label=$2 out=$3
  if [[ ${#font[@]} -gt 0 ]]; then
    "$im" "$picture" -background '#d8d8d8' "${font[@]}" -pointsize 13 -gravity center \
      label:"$label" -append -bordercolor '#d8d8d8' -border 6 "$out"
  else
    "$im" "$picture" -bordercolor '#d8d8d8' -border 6 "$out"
  fi
}

# One row for the picture, previews enlarged `times` times, into `out`.
row() {
  local picture=$1 times=$2 out=$3 name args k
  local columns=() extra=()
  name=$(basename "${picture%.*}")
  enlarged() { "$im" "$1" -filter point -resize "$((times * 100))%" "$2"; }
  "$im" "$picture[0]" -background white -flatten -resize "$((width * times))x$((height * times))" \
    "$work/source.png"
  labelled "$work/source.png" "$name" "$work/c-source.png"
  columns+=("$work/c-source.png")
  k=0
  for args in "${variants[@]}"; do
    k=$((k + 1))
    read -r -a extra <<<"$args"
    if "$lorq" convert --fit "$size" "${extra[@]}" "$picture" "$work/lorq.wbmp" 2>"$work/lorq.err"; then
      "$lorq" convert --scale "$times" "$work/lorq.wbmp" "$work/lorq.png"
    else
      "$im" -size "$((width * times))x$((height * times))" xc:'#ffb0b0' "$work/lorq.png"
      sed 's/^/compare-previews: /' "$work/lorq.err" >&2
    fi
    labelled "$work/lorq.png" "lorq ${args:-(default)}" "$work/c-lorq-$k.png"
    columns+=("$work/c-lorq-$k.png")
  done
  if [[ $peers -eq 1 ]]; then
    "$im" "$picture[0]" -resize "$size" -monochrome "$work/im.png"
    enlarged "$work/im.png" "$work/im-big.png"
    labelled "$work/im-big.png" "ImageMagick -monochrome" "$work/c-im.png"
    "$im" "$picture[0]" -background white -flatten ppm:- |
      pamscale -xyfit "$width" "$height" | ppmtopgm | pamditherbw 2>/dev/null | pnmtopng >"$work/netpbm.png"
    enlarged "$work/netpbm.png" "$work/netpbm-big.png"
    labelled "$work/netpbm-big.png" "netpbm pamditherbw" "$work/c-netpbm.png"
    columns+=("$work/c-im.png" "$work/c-netpbm.png")
  fi
  "$im" "${columns[@]}" -background '#d8d8d8' -gravity north +append "$out"
}

rows=()
shopt -s nullglob nocaseglob
for picture in "$in_dir"/*.{png,jpg,jpeg,gif,otb,wbmp}; do
  name=$(basename "${picture%.*}")
  row "$picture" "$scale" "$out_dir/$name.png"
  echo "$out_dir/$name.png"
  if [[ -n $sheet ]]; then
    row "$picture" "$sheet_scale" "$work/sheet-${#rows[@]}.png"
    rows+=("$work/sheet-${#rows[@]}.png")
  else
    rows+=("$out_dir/$name.png")
  fi
done
[[ ${#rows[@]} -gt 0 ]] || { echo "compare-previews: no pictures in $in_dir" >&2; exit 1; }

if [[ -n $sheet ]]; then
  "$im" "${rows[@]}" -background '#d8d8d8' -gravity west -append -colors 16 -depth 8 -strip \
    -define png:compression-level=9 "$sheet"
  echo "$sheet"
fi
