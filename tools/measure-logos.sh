#!/usr/bin/env bash
# Measures how exactly two-colour logos come back from lorq's default conversion after the
# changes they meet on their way to people: enlarged (nearest neighbour x2 to x8, bilinear x2 to
# x4), saved as JPEG (quality 75 and 90), both, or stored as a 16-bit PNG. Each changed logo goes
# through `lorq convert --fit 72x14` (plain `lorq convert` when it kept its own size) and through
# ImageMagick's `convert-im6.q16 IN -resize 72x14 -monochrome`; both results are compared with
# the logo's own dark pixels.
#
# Prints one line per changed logo (pixels wrong for lorq and for ImageMagick) and the totals, and
# exits 1 unless every lorq result has at most 1 % of its pixels wrong and lorq's total is no
# larger than ImageMagick's.
#
# Usage: tools/measure-logos.sh [LOGO_DIR]   (default: ../shared/samples/logos)
# Environment: LORQ, the lorq command (default build/dev/lorq); LORQ_MEASURE_QUIET=1 prints
# only the totals and failures. Without ImageMagick or the logos it exits 77 (skipped), or 1
# when LORQ_REQUIRE_PEERS=1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
logos=${1:-$root/../shared/samples/logos}
lorq=${LORQ:-$root/build/dev/lorq}
quiet=${LORQ_MEASURE_QUIET:-0}
im=convert-im6.q16
skip() {
  echo "measure-logos: $1" >&2
  [[ ${LORQ_REQUIRE_PEERS:-0} == 1 ]] && exit 1
  exit 77
}
command -v "$lorq" >/dev/null || { echo "measure-logos: $lorq is missing" >&2; exit 1; }
for tool in "$im" compare-im6.q16; do
  command -v "$tool" >/dev/null || skip "$tool is missing (Debian's imagemagick)"
done
[[ -d $logos ]] || skip "no logo folder $logos"
work=$(mktemp -d "${TMPDIR:-/tmp}/lorq-logos.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The changes, each as ImageMagick arguments and the extension of the file they make.
changes=(
  "n2:-filter point -resize 200%:png" "n3:-filter point -resize 300%:png" "n4:-filter point -resize 400%:png"
  "n5:-filter point -resize 500%:png" "n6:-filter point -resize 600%:png" "n7:-filter point -resize 700%:png"
  "n8:-filter point -resize 800%:png"
  "b2:-filter triangle -resize 200%:png" "b3:-filter triangle -resize 300%:png"
  "b4:-filter triangle -resize 400%:png"
  "q75:-quality 75:jpg" "q90:-quality 90:jpg"
  "n4-q75:-filter point -resize 400% -quality 75:jpg" "b3-q75:-filter triangle -resize 300% -quality 75:jpg"
  "b2-q90:-filter triangle -resize 200% -quality 90:jpg"
  "16bit:-depth 16 -define png:color-type=2:png"
)

# Pixels that differ between two pictures of the same size, each read as black and white.
wrong_pixels() {
  "$im" "$1" -colorspace gray -threshold 50% "$work/a.png"
  "$im" "$2" -colorspace gray -threshold 50% "$work/b.png"
  compare-im6.q16 -metric AE "$work/a.png" "$work/b.png" null: 2>&1 >/dev/null || true
}

total_lorq=0
total_im=0
count=0
failed=0
shopt -s nullglob
for logo in "$logos"/*.gif; do
  name=$(basename "${logo%.gif}")
  read -r width height <<<"$("$im" "$logo[0]" -format '%w %h' info:)"
  limit=$((width * height / 100))
  for change in "${changes[@]}"; do
    IFS=: read -r label args extension <<<"$change"
    read -r -a im_args <<<"$args"
    changed="$work/$name-$label.$extension"
    "$im" "$logo[0]" "${im_args[@]}" "$changed"
    read -r w h <<<"$("$im" "$changed" -format '%w %h' info:)"
    if [[ $w == "$width" && $h == "$height" ]]; then
      "$lorq" convert "$changed" "$work/out.otb"
    else
      "$lorq" convert --fit "${width}x${height}" "$changed" "$work/out.otb"
    fi
    "$lorq" convert "$work/out.otb" "$work/lorq.png"
    "$im" "$changed" -resize "${width}x${height}" -monochrome "$work/im.png"
    lorq_wrong=$(wrong_pixels "$logo[0]" "$work/lorq.png")
    im_wrong=$(wrong_pixels "$logo[0]" "$work/im.png")
    total_lorq=$((total_lorq + lorq_wrong))
    total_im=$((total_im + im_wrong))
    count=$((count + 1))
    verdict=
    if ((lorq_wrong > limit)); then
      verdict="  over 1 %"
      failed=1
    fi
    if [[ $quiet != 1 || -n $verdict ]]; then
      printf '%-44s lorq %4d  ImageMagick %4d%s\n' "$name $label" "$lorq_wrong" "$im_wrong" "$verdict"
    fi
  done
done
((count > 0)) || skip "no GIF logos in $logos"
printf 'total over %d changed logos: lorq %d wrong pixels, ImageMagick %d\n' "$count" "$total_lorq" "$total_im"
if ((total_lorq > total_im)); then
  echo "measure-logos: lorq gets more pixels wrong than ImageMagick" >&2
  failed=1
fi
exit $failed
