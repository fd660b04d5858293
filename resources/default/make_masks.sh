#!/bin/bash
# Paints the effect masks for the built-in scene's photographs (and the
# effects showcase, which uses the same photographs) and the showcase's
# pattern pictures, with ImageMagick 6. The build does not run this script:
# the PNG files it writes are committed next to it.
#
# A mask is grey: white where an effect acts, black where the photograph
# stays as it is, soft at the edges. Masks are drawn at a quarter of the
# photographs' 1600 x 1000 pixels (effects read them across the picture, so
# their size does not matter) with the shapes given in photograph pixels / 4.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=$here/masks
mkdir -p "$out"
command -v convert >/dev/null || { echo "make_masks.sh: ImageMagick's convert is needed" >&2; exit 1; }

mask() {  # name blur draw-commands...
  local name=$1 blur=$2
  shift 2
  convert -size 400x250 xc:black -fill white "$@" -blur "0x$blur" -depth 8 -strip "$out/$name.png"
  echo "wrote masks/$name.png"
}

# Evening glow (the boats at sunset): the open lake between the far shore and the boats.
mask lake 3 -draw "polygon 0,98 400,98 400,128 330,128 250,118 170,122 110,135 60,165 0,175"
# Evening glow (the boats at sunset): the sunset sky above the hills, strongest round the sun.
mask sunset_sky 10 -draw "rectangle 0,0 400,66" -fill gray40 -draw "rectangle 0,66 400,75"
# Evening glow (the boats at sunset): a round eddy in the lake, flattened by the view.
mask eddy 4 -draw "ellipse 72,108 32,9 0,360"
# By the water (the boardwalk): the lake beyond the boardwalk.
mask evening_lake 3 -draw "polygon 0,32 400,32 400,58 0,82"
# By the water (the boardwalk): the two points of light on the far water.
mask evening_lights 3 -draw "circle 300,76 316,76" -draw "circle 340,74 350,74"
# Forest path: the upper trees (their feet stay put).
mask treetops 12 -draw "rectangle 0,0 400,130" -fill gray50 -draw "rectangle 0,130 400,160"
# Forest path: the campfire's ground, round the fire's quad.
mask campfire 6 -draw "rectangle 70,150 170,250"
# Kite: the kite and a little sky round it.
mask kite 3 -draw "circle 272,86 300,86"
# Kite: where a second kite appears (a shifted copy of the first).
mask second_kite 3 -draw "circle 147,124 175,124"
# Kite: the open sky (not the big cloud on the left).
mask open_sky 14 -draw "polygon 60,0 400,0 400,250 40,250 30,140 45,60"

# The showcase's pattern pictures, four frames each with alpha: a sparse
# field of small stars (white) and of fireflies (warm yellow) whose sizes
# change from frame to frame; positions are fixed numbers, so every run
# gives the same frames.
patterns=$here/../showcase/patterns
mkdir -p "$patterns"
sparkles() {  # name colour glow-sigma seed
  local f draw
  for f in 0 1 2 3; do
    # Positions from awk's generator with a fixed seed (a lattice would show
    # as rows across the sky once the tile repeats); a few bright ones among
    # many faint ones.
    draw=$(awk -v f="$f" -v seed="$4" 'BEGIN { srand(seed); for (i = 0; i < 22; i++) {
      x = 3 + int(rand() * 122); y = 3 + int(rand() * 122); big = rand() < 0.25 ? 1.0 : 0.45;
      r = big * (0.5 + 1.8 * (0.5 + 0.5 * sin(i * 1.7 + f * 1.5708)));
      printf "circle %d,%d %.1f,%d ", x, y, x + r, y } }')
    convert -size 128x128 xc:black -fill white -draw "$draw" \( +clone -blur "0x$3" -evaluate multiply 1.6 \) \
      -compose screen -composite "$patterns/alpha.miff"
    convert -size 128x128 "xc:$2" "$patterns/alpha.miff" -alpha off -compose CopyOpacity -composite \
      -depth 8 -strip "$patterns/${1}_$f.png"
  done
  rm -f "$patterns/alpha.miff"
  echo "wrote patterns/${1}_0..3.png"
}
sparkles stars white 1.5 17
sparkles fireflies '#ffe680' 2.5 29
