#!/usr/bin/env bash
# Draws the program icon at the hicolor theme's usual sizes into resources/icons/ (ImageMagick 6,
# DejaVu Sans Bold). The icons are kept in the source tree, so building needs neither; run this
# again only to change the picture. Below 48 pixels the "© 2026" line would be a smudge, so the
# small sizes keep only its band.
set -euo pipefail
cd "$(dirname "$0")/.."
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
out=resources/icons
mkdir -p "$out"
# Drawn on a 1024 grid (eight times the 128-pixel design) and scaled down, which smooths the edges.
draw() {
  local size=$1 text=$2
  local args=(
    -size 1024x1024 xc:none
    -fill '#3b6e8f' -draw 'roundrectangle 48,112 975,911 72,72'
    -fill '#f4d35e' -draw 'circle 720,304 720,384'
    -fill '#9cc3d9' -draw 'polygon 160,680 368,456 560,680' -draw 'polygon 440,680 656,504 840,680'
    -fill '#cfdbe3' -draw 'roundrectangle 112,672 911,863 24,24'
    -fill '#e7f0f6' -draw 'rectangle 112,672 911,760'
  )
  if [[ $text == yes ]]; then
    args+=(-font "$font" -pointsize 150 -fill '#1f3a50' -gravity center -annotate +0+256 '© 2026')
  fi
  convert "${args[@]}" -filter Lanczos -resize "${size}x${size}" -strip "PNG32:$out/marquelle-$size.png"
}
for size in 16 22 24 32; do draw "$size" no; done
for size in 48 64 128 256 512; do draw "$size" yes; done
