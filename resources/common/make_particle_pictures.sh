#!/bin/bash
# Makes the particle systems' pictures of the common resource pack (ids
# 300-310) with ImageMagick 6. The build does not run this script: the PNG
# files it writes are committed next to it. See README.md for each picture.
#
#   resources/common/make_particle_pictures.sh          # all of them
#   resources/common/make_particle_pictures.sh 300 306  # only these ids
#
# Everything is drawn (no noise except the seeded fog), so the same
# ImageMagick gives the same files on every run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
command -v convert >/dev/null || { echo "make_particle_pictures.sh: ImageMagick's convert is needed" >&2; exit 1; }
export MAGICK_THREAD_LIMIT=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

write_png() {  # convert-arguments... output.png
  local out=${*: -1}
  convert "${@:1:$#-1}" -depth 8 -strip "$here/$out"
  echo "wrote $out"
}

# 300: a fish facing right (a koi: orange back shading to a pale belly,
# translucent fins and tail, an eye and a gill line).
picture_300() {
  convert -size 256x128 xc:black -fill white -draw "ellipse 132,64 90,30 0,360" \
    -draw "polygon 48,64 6,28 20,64 6,100" -blur 0x1 "$tmp/body_mask.png"
  convert -size 256x128 xc:black -fill white -draw "polygon 100,38 140,8 176,38" \
    -draw "polygon 120,90 146,118 162,90" -draw "polygon 60,64 6,28 20,64 6,100" -blur 0x1.5 "$tmp/fin_mask.png"
  convert -size 256x128 gradient:'#a83c14'-'#ffe0b0' \( -size 256x128 xc:'#f07a2c' \) \
    -compose blend -define compose:args=45 -composite "$tmp/body_mask.png" -alpha off -compose CopyOpacity \
    -composite "$tmp/body.png"
  convert -size 256x128 xc:'#e8602a' "$tmp/fin_mask.png" -alpha off -compose CopyOpacity -composite \
    -channel A -evaluate multiply 0.75 +channel "$tmp/fins.png"
  write_png "$tmp/fins.png" "$tmp/body.png" -compose over -composite \
    -fill white -draw "circle 196,58 203,58" -fill '#111' -draw "circle 198,58 202,58" \
    -fill none -stroke '#7a2a0a80' -strokewidth 1.5 -draw "arc 150,38 190,90 250,110" picture_300.png
}


# 301: a gull in flight facing right, four wing beats side by side (128 x 96
# each, for sheet animation): a dark curved-wing silhouette, wings high,
# level, low and rising again.
picture_301() {
  local f lifts=("-14 -28 -36" "-6 -10 -8" "2 8 16" "-4 -6 2") frames=() d1 d2 d3
  for f in 0 1 2 3; do
    read -r d1 d2 d3 <<<"${lifts[$f]}"
    wing() {  # direction (1 right, -1 left)
      local s=$1
      echo "path 'M $((64 + s * 2)),46 C $((64 + s * 16)),$((44 + d1)) $((64 + s * 30)),$((44 + d2)) $((64 + s * 58)),$((48 + d3))
        C $((64 + s * 34)),$((52 + d2)) $((64 + s * 18)),$((54 + d1)) $((64 + s * 2)),54 Z'"
    }
    convert -size 128x96 xc:none -fill '#2b3036' -draw "$(wing 1)" -draw "$(wing -1)" \
      -draw "ellipse 64,50 18,6 0,360" -draw "circle 82,47 86,46" -draw "polygon 86,46 93,48 86,50" \
      -draw "polygon 48,49 36,44 38,50 36,56" -fill '#5a6068' -draw "ellipse 64,53 12,2 0,180" \
      -channel A -blur 0x0.6 +channel "$tmp/bird_$f.png"
    frames+=("$tmp/bird_$f.png")
  done
  write_png "${frames[@]}" +append picture_301.png
}

# 302: a ghost: a soft white veil with a rounded head, a wavy hem and two
# dark eyes, translucent towards the hem.
picture_302() {
  convert -size 128x160 xc:black -fill white \
    -draw "ellipse 64,56 44,46 180,360" -draw "rectangle 20,56 108,128" \
    -draw "circle 31,128 42,128" -draw "circle 64,132 75,132" -draw "circle 97,128 108,128" \
    -fill black -draw "circle 46,138 56,138" -draw "circle 82,138 92,138" \
    -blur 0x3 "$tmp/ghost_shape.png"
  convert -size 128x160 gradient:white-gray40 "$tmp/ghost_shape.png" -compose multiply -composite "$tmp/ghost_alpha.png"
  write_png -size 128x160 xc:'#f4f8ff' "$tmp/ghost_alpha.png" -alpha off -compose CopyOpacity -composite \
    -fill '#202a3acc' -draw "ellipse 48,54 7,10 0,360" -draw "ellipse 80,54 7,10 0,360" \
    -channel A -blur 0x1 +channel picture_302.png
}

# 303: a fog puff: seeded cloudy noise inside a soft round falloff, white
# with the result as alpha.
picture_303() {
  convert -size 256x256 xc:gray50 -seed 303 +noise Random -channel G -separate +channel \
    -blur 0x18 -auto-level "$tmp/fog_noise.png"
  convert -size 256x256 radial-gradient:white-black -level 0,100% -evaluate pow 1.6 "$tmp/fog_fall.png"
  convert "$tmp/fog_noise.png" -level 10%,100% "$tmp/fog_fall.png" -compose multiply -composite \
    -auto-level -evaluate multiply 0.9 "$tmp/fog_alpha.png"
  write_png -size 256x256 xc:'#f2f4f6' "$tmp/fog_alpha.png" -alpha off -compose CopyOpacity -composite picture_303.png
}

# 304: a flower on its stem: five pink petals round a golden heart, two
# leaves; the stem ends at the bottom edge (the flower sways about it).
picture_304() {
  local petals="" a
  for a in 0 72 144 216 288; do
    petals+=" -draw \"translate 64,56 rotate $a ellipse 0,-24 14,24 0,360\""
  done
  eval convert -size 128x256 xc:none \
    -fill none -stroke "'#3f7a2c'" -strokewidth 5 -draw "\"path 'M 64,255 C 60,200 70,140 64,70'\"" \
    -stroke none -fill "'#4f9a36'" -draw "\"translate 62,190 rotate -35 ellipse 0,-18 8,20 0,360\"" \
    -draw "\"translate 66,160 rotate 40 ellipse 0,-16 7,18 0,360\"" \
    -fill "'#f29ab8'" "$petals" -fill "'#e0608c'" -draw "\"circle 64,56 64,40\"" \
    -fill "'#f6c640'" -draw "\"circle 64,56 64,46\"" -channel A -blur 0x0.8 +channel "$tmp/flower.png"
  write_png "$tmp/flower.png" picture_304.png
}

# 305: a grass tuft: five tapering blades leaning different ways from one
# root on the bottom edge, dark at the base, light at the tips.
picture_305() {
  convert -size 96x256 xc:black -fill white \
    -draw "path 'M 44,256 C 40,160 30,80 14,8 C 38,80 52,160 52,256 Z'" \
    -draw "path 'M 46,256 C 46,170 46,90 50,0 C 54,90 54,170 54,256 Z'" \
    -draw "path 'M 48,256 C 56,170 70,90 88,30 C 66,100 58,170 56,256 Z'" \
    -draw "path 'M 42,256 C 36,200 22,150 4,110 C 30,150 44,200 50,256 Z'" \
    -draw "path 'M 50,256 C 60,210 74,170 94,140 C 72,180 60,210 58,256 Z'" \
    -blur 0x0.6 "$tmp/grass_alpha.png"
  write_png -size 256x96 gradient:'#b8dc6a'-'#2f6a1e' -rotate 90 -flop \
    "$tmp/grass_alpha.png" -alpha off -compose CopyOpacity -composite picture_305.png
}

# 306: a sparkle: a four-pointed white glint with a soft round glow.
picture_306() {
  convert -size 128x128 xc:black -fill white -draw "ellipse 64,64 62,3 0,360" -draw "ellipse 64,64 3,62 0,360" \
    -blur 0x1.5 "$tmp/spark_star.png"
  convert -size 128x128 radial-gradient:white-black -evaluate pow 4 -evaluate multiply 0.9 "$tmp/spark_glow.png"
  convert "$tmp/spark_star.png" "$tmp/spark_glow.png" -compose plus -composite "$tmp/spark_alpha.png"
  write_png -size 128x128 xc:'#fffbe8' "$tmp/spark_alpha.png" -alpha off -compose CopyOpacity -composite picture_306.png
}

# 307: a god ray: a tall warm beam, soft across its width, brightest at the
# top and fading out downwards.
picture_307() {
  convert -size 64x512 xc: -fx "exp(-pow((i-31.5)/14,2)) * pow(1-j/h,1.3) * (0.55+0.45*exp(-pow((i-31.5)/5,2)))" \
    "$tmp/ray_alpha.png"
  write_png -size 64x512 xc:'#fff2c8' "$tmp/ray_alpha.png" -alpha off -compose CopyOpacity -composite picture_307.png
}

# 308: a rain drop: a thin streak, faint at the top, brightest at the
# rounded head at the bottom, pale blue-white.
picture_308() {
  convert -size 16x96 xc: -fx "exp(-pow((i-7.5)/2.2,2)) * pow(j/h,1.5)" "$tmp/drop_alpha.png"
  write_png -size 16x96 xc:'#e4eefa' "$tmp/drop_alpha.png" -alpha off -compose CopyOpacity -composite picture_308.png
}

# A jagged bolt as an ImageMagick polyline from (x, y0) down to y1, with
# seeded offsets: awk's generator with a fixed seed gives the same path every run.
bolt_path() {  # seed x y0 y1 step amplitude
  awk -v seed="$1" -v x="$2" -v y0="$3" -v y1="$4" -v step="$5" -v amp="$6" 'BEGIN {
    srand(seed); printf "polyline"; for (y = y0; y <= y1; y += step) { printf " %.1f,%.1f", x, y; x += (rand() - 0.5) * amp }
  }'
}

# 309: a lightning flash: a jagged bolt with two branches, a white core in a
# blue glow.
picture_309() {
  convert -size 256x512 xc:black -fill none -stroke white -strokewidth 3 -draw "$(bolt_path 11 128 0 512 14 40)" \
    -strokewidth 2 -draw "$(bolt_path 12 134 170 360 12 36)" -draw "$(bolt_path 13 120 300 460 12 30)" \
    "$tmp/bolt.png"
  convert "$tmp/bolt.png" \( +clone -blur 0x10 -level 0,35% \) -compose screen -composite "$tmp/bolt_alpha.png"
  convert "$tmp/bolt.png" -blur 0x1 -level 0,50% "$tmp/bolt_core.png"
  write_png -size 256x512 xc:'#9cc4ff' \( -size 256x512 xc:white "$tmp/bolt_core.png" -alpha off \
    -compose CopyOpacity -composite \) -compose over -composite \
    "$tmp/bolt_alpha.png" -alpha off -compose CopyOpacity -composite picture_309.png
}

# 310: a discharge: four frames (128 x 128 each, side by side) of short
# crackling sparks from the centre, white in a violet glow.
picture_310() {
  local f frames=()
  for f in 0 1 2 3; do
    convert -size 128x128 xc:black -fill none -stroke white -strokewidth 2 \
      -draw "translate 64,64 rotate $((f * 47)) $(bolt_path $((310 + f)) 0 -60 0 8 18)" \
      -draw "translate 64,64 rotate $((f * 47 + 130)) $(bolt_path $((320 + f)) 0 -56 0 8 18)" \
      -draw "translate 64,64 rotate $((f * 47 + 245)) $(bolt_path $((330 + f)) 0 -50 0 8 18)" \
      "$tmp/arc_$f.png"
    convert "$tmp/arc_$f.png" \( +clone -blur 0x6 -level 0,40% \) -compose screen -composite \
      \( -size 128x128 radial-gradient:white-black -evaluate pow 3 \) -compose screen -composite "$tmp/arc_alpha_$f.png"
    convert -size 128x128 xc:'#d8c8ff' "$tmp/arc_alpha_$f.png" -alpha off -compose CopyOpacity -composite "$tmp/arc_rgba_$f.png"
    frames+=("$tmp/arc_rgba_$f.png")
  done
  write_png "${frames[@]}" +append picture_310.png
}

# 311: a stroke: white, its alpha a soft band across the height (brightest
# along the middle row), the same all along the width, so it repeats along a
# stroke of any length. The lightning's core and glow are drawn with it.
picture_311() {
  convert -size 64x64 xc: -fx "0.75*exp(-pow((j-31.5)/5,2)) + 0.25*exp(-pow((j-31.5)/16,2))" "$tmp/stroke_alpha.png"
  write_png -size 64x64 xc:white "$tmp/stroke_alpha.png" -alpha off -compose CopyOpacity -composite -define png:color-type=6 picture_311.png
}

# 312: a round glow: white, its alpha falling off smoothly from the centre
# to nothing at the rim (the lightning's glow caps, soft smoke-free light).
picture_312() {
  convert -size 64x64 xc: -fx "rr=hypot(i-31.5,j-31.5)/31.5; rr<1 ? pow(1-rr*rr,2.5) : 0" "$tmp/round_alpha.png"
  write_png -size 64x64 xc:white "$tmp/round_alpha.png" -alpha off -compose CopyOpacity -composite -define png:color-type=6 picture_312.png
}

# 313: a radial ray: a beam lying along the width (from the sun at the left
# edge outwards), feathered across the height: narrow and bright where it
# leaves the sun, widening and fading out towards its far end, with a
# brighter streak along its middle. Radial rays stretch it along each ray.
picture_313() {
  convert -size 256x64 xc: -fx "xx=i/(w-1); dd=(j-31.5)/31.5; sw=0.3+0.55*xx; \
    min(1,xx*10) * pow(1-xx,1.2) * exp(-pow(dd/sw,2)) * (0.7+0.3*exp(-pow(dd/(0.3*sw),2)))" "$tmp/ray_alpha.png"
  write_png -size 256x64 xc:'#fff8e8' "$tmp/ray_alpha.png" -alpha off -compose CopyOpacity -composite -define png:color-type=6 picture_313.png
}

ids=("$@")
[ ${#ids[@]} -gt 0 ] || ids=(300 301 302 303 304 305 306 307 308 309 310 311 312 313)
for id in "${ids[@]}"; do
  if ! declare -F "picture_$id" >/dev/null; then
    echo "make_particle_pictures.sh: no picture $id here" >&2
    exit 1
  fi
  "picture_$id"
done
