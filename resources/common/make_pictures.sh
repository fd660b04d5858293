#!/bin/bash
# Regenerates the generated pictures of the common resource pack (every one
# except picture_5.jpg and picture_6.png) with ImageMagick 6 and the DejaVu
# fonts. The build does not run this script: the PNG files it writes are
# committed next to it. See README.md for what each picture is for.
#
#   resources/common/make_pictures.sh            # all pictures
#   resources/common/make_pictures.sh 40 71      # only these ids
#
# Made with ImageMagick 6.9.11-60 Q16. The noise pictures are seeded and drawn
# on one thread, so the same ImageMagick gives the same files every run;
# another version may differ in its noise generator.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
fonts=/usr/share/fonts/truetype/dejavu
command -v convert >/dev/null || { echo "make_pictures.sh: ImageMagick's convert is needed" >&2; exit 1; }
for f in DejaVuSans.ttf DejaVuSansMono-Bold.ttf; do
  [ -f "$fonts/$f" ] || { echo "make_pictures.sh: font $fonts/$f is missing" >&2; exit 1; }
done

export MAGICK_THREAD_LIMIT=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The last step of every picture: 8 bits per channel, no time stamps or
# other metadata, so that a regenerated file only changes when its pixels do.
write_png() {  # convert-arguments... output.png
  local out=${*: -1}
  convert "${@:1:$#-1}" -depth 8 -strip "$here/$out"
  echo "wrote $out"
}

# Grey noise that wraps around at all four edges: random pixels blurred with
# a tiling virtual-pixel method, stretched to the full range. Kept at 16 bits
# (MIFF) because the normal maps take its slopes.
tiled_noise() {  # seed sigma size output.miff
  convert -size "$3" xc:gray50 -seed "$1" +noise Random -channel G -separate +channel \
    -virtual-pixel tile -blur "0x$2" -auto-level "$4"
}

# A single-channel picture computed per pixel by an -fx expression
# (i, j = column, row; w, h = size). Only the red channel is evaluated.
fx_grey() {  # size expression output.miff
  convert -size "$1" xc: -channel R -fx "$2" -separate +channel "$3"
}

# Tangent-space normal map of a wrapping height field: the slopes are central
# differences across the wrapped edges, n = normalize(-s dh/dx, -s dh/dy, 1),
# stored as R, G, B = 0.5 + 0.5 n (128 = no tilt).
normal_map() {  # height.miff strength output.png
  local c slopes="nx=-(p[1,0].r-p[-1,0].r)*$2; ny=-(p[0,1].r-p[0,-1].r)*$2; nz=1"
  for c in nx ny nz; do
    convert "$1" -virtual-pixel tile -fx "$slopes; 0.5+0.5*$c/sqrt(nx*nx+ny*ny+1)" "$tmp/normal_$c.miff"
  done
  write_png "$tmp/normal_nx.miff" "$tmp/normal_ny.miff" "$tmp/normal_nz.miff" -combine "$3"
}

# One colour everywhere, the alpha channel taken from a grey picture.
with_alpha() {  # colour alpha.miff output.png
  local size
  size=$(identify -format '%wx%h' "$2")
  write_png -size "$size" "xc:$1" "$2" -alpha off -compose CopyOpacity -composite "$3"
}

# 7: the flame layer's fire pattern. A band of flame tongues: white at the
# bottom, fading to black at tongue tips of varying height. The tongue heights
# are sums of sines with whole periods across the width, so the band wraps
# left to right (the fire quad's u runs 0..1 across the picture, v 0..0.95 top
# to bottom).
picture_7() {
  fx_grey 256x256 '
    uu=i/w; yy=1-(j+0.5)/h;
    ta=0.58+0.16*sin(2*pi*3*uu+0.3)+0.10*sin(2*pi*7*uu+1.7)+0.05*sin(2*pi*13*uu+4.1);
    tb=0.40+0.12*sin(2*pi*5*uu+2.0)+0.08*sin(2*pi*11*uu+0.5)+0.04*sin(2*pi*17*uu+2.9);
    fa=clamp((ta-yy)/ta,0,1); fb=clamp((tb-yy)/tb,0,1);
    gl=0.12*exp(-max(yy-ta,0)/0.05);
    clamp(0.6*pow(fa,0.75)+0.4*pow(fb,0.9)+gl,0,1)' "$tmp/fire_band.miff"
  write_png "$tmp/fire_band.miff" picture_7.png
}

# 8: the fire noise. Four octaves of wrapping grey noise (blur sigma 16, 8,
# 4, 2 pixels, weights 0.45, 0.30, 0.17, 0.08); the fire scrolls it upwards
# at three speeds, so it must wrap in both directions.
picture_8() {
  tiled_noise 81 16 256x256 "$tmp/n81.miff"
  tiled_noise 82 8 256x256 "$tmp/n82.miff"
  tiled_noise 83 4 256x256 "$tmp/n83.miff"
  tiled_noise 84 2 256x256 "$tmp/n84.miff"
  write_png "$tmp/n81.miff" "$tmp/n82.miff" "$tmp/n83.miff" "$tmp/n84.miff" \
    -poly "0.45,1 0.30,1 0.17,1 0.08,1" -auto-level picture_8.png
}

# 93: the fire effect's own pattern. One teardrop flame, white at its rounded
# base, narrowing with a slight sway to a tip near the top; black at the left
# and right edges, so a pattern scale below 1 lines up several flames.
picture_93() {
  fx_grey 128x256 '
    yy=1-(j+0.5)/h;
    xx=((i+0.5)/w-0.5)*2-0.10*sin(7*yy)*yy;
    wd=0.82*pow(clamp(1-yy/0.97,0,1),1.1)*sqrt(clamp((yy+0.015)/0.22,0,1));
    fa=clamp(1-abs(xx)/max(wd,0.001),0,1);
    cr=clamp(1-abs(xx)/max(0.45*wd,0.001),0,1)*clamp(1-yy/0.6,0,1);
    clamp(0.75*pow(fa,0.8)*pow(clamp(1-yy/0.97,0,1),0.35)+0.35*cr,0,1)' "$tmp/flame.miff"
  write_png "$tmp/flame.miff" picture_93.png
}

# 62: the heat-haze bump map. A normal map of wrapping noise (sigma 10, 5 and
# 2.5 pixels, weights 0.6, 0.32, 0.08); the haze scrolls it diagonally and
# magnifies it about five times, so it must wrap and have no fine grain.
picture_62() {
  tiled_noise 621 10 256x256 "$tmp/h621.miff"
  tiled_noise 622 5 256x256 "$tmp/h622.miff"
  tiled_noise 623 2.5 256x256 "$tmp/h623.miff"
  convert "$tmp/h621.miff" "$tmp/h622.miff" "$tmp/h623.miff" -poly "0.6,1 0.32,1 0.08,1" -auto-level \
    "$tmp/haze_height.miff"
  normal_map "$tmp/haze_height.miff" 16 picture_62.png
}

# 89: the water effect's bump map. A normal map of a water surface: six
# crossing wave trains with whole numbers of waves per tile (so it wraps),
# roughened with wrapping noise (sigma 7 pixels, weight 0.3).
picture_89() {
  fx_grey 256x256 '
    xx=2*pi*i/w; yy=2*pi*j/h;
    wa=sin(3*xx+1*yy+0.4); wb=sin(-2*xx+5*yy+1.9); wc=sin(6*xx-3*yy+2.7);
    wd=sin(1*xx+8*yy+0.8); we=sin(-7*xx-4*yy+4.2); wf=sin(9*xx+2*yy+5.1);
    0.5+0.11*wa+0.09*wb+0.07*wc+0.06*wd+0.05*we+0.04*wf' "$tmp/waves.miff"
  tiled_noise 891 7 256x256 "$tmp/h891.miff"
  convert "$tmp/waves.miff" "$tmp/h891.miff" -poly "0.7,1 0.3,1" -auto-level "$tmp/water_height.miff"
  normal_map "$tmp/water_height.miff" 14 picture_89.png
}

# 58: the glass ball's large highlight. The picture covers the ball's square
# (the ball is the inscribed circle): a soft white crescent along the upper
# left of the rim, between a circle of radius 0.93 and one of radius 0.8
# moved towards the lower right, strongest at the upper left (alpha <= 0.85).
picture_58() {
  fx_grey 256x256 '
    px=(i+0.5)/w*2-1; py=(j+0.5)/h*2-1;
    ra=hypot(px,py); rb=hypot(px-0.13,py-0.15);
    ea=clamp((0.93-ra)/0.05,0,1); eb=clamp((rb-0.80)/0.10,0,1);
    sa=ea*ea*(3-2*ea); sb=eb*eb*(3-2*eb);
    ca=(-px-py)/(1.41421*max(ra,0.001));
    wt=pow(clamp((ca+0.25)/1.25,0,1),1.6);
    0.85*sa*sb*wt' "$tmp/crescent.miff"
  with_alpha white "$tmp/crescent.miff" picture_58.png
}

# 59: the glass ball's small highlight. A bright white spot inside the
# crescent's curve, slightly stretched along the rim, with a faint halo.
picture_59() {
  fx_grey 256x256 '
    px=(i+0.5)/w*2-1; py=(j+0.5)/h*2-1;
    dx=px+0.33; dy=py+0.37;
    dr=(dx+dy)*0.70711; dt=(dx-dy)*0.70711;
    co=exp(-(dt*dt/(2*0.055*0.055)+dr*dr/(2*0.032*0.032)));
    ha=exp(-(dt*dt+dr*dr)/(2*0.10*0.10));
    clamp(co+0.30*ha,0,1)' "$tmp/spot.miff"
  with_alpha white "$tmp/spot.miff" picture_59.png
}

# 60: the glass ball's shadow. A black ellipse filling the picture, its alpha
# 0.72 at the centre falling smoothly to 0 before the edges; the shadow quad
# stretches it under the ball.
picture_60() {
  fx_grey 256x128 '
    ex=((i+0.5)/w*2-1)/0.92; ey=((j+0.5)/h*2-1)/0.78;
    dd=hypot(ex,ey); tt=clamp((dd-0.15)/0.85,0,1);
    0.72*pow(1-tt*tt*(3-2*tt),1.3)' "$tmp/shadow.miff"
  with_alpha black "$tmp/shadow.miff" picture_60.png
}

# 40: the code rain's glyphs. The layer counts N = height / width + 2 glyphs
# and gives glyph c the rows (c-1)/N .. c/N, so 32 glyphs in a 32-pixel-wide
# picture are 30 pixels apart: 32 x 960. Each cell holds one mirrored digit,
# letter or sign (DejaVu Sans Mono Bold, 26 points, widened by 30 %, centred on its ink) with
# a faint glow; its two top and two bottom rows stay clear so that filtering
# never shows a neighbour. White everywhere; the alpha holds the glyphs, as
# the layer multiplies the texture by the head and trail colours.
picture_40() {
  local ch n=0 cells=()
  for ch in 0 1 2 3 4 5 6 7 8 9 Z A E K R T Y H N L X V Ж Ψ Ω λ Ξ Σ Φ Д Ц ≡; do
    convert -size 64x64 xc:black -font "$fonts/DejaVuSansMono-Bold.ttf" -pointsize 26 -fill white \
      -gravity center -annotate +0+0 "$ch" -trim +repage -resize 130%x100%! -background black -extent 32x30 -flop \
      \( +clone -blur 0x1.5 -evaluate multiply 0.45 \) -compose lighten -composite \
      -fill black -draw "rectangle 0,0 31,1 rectangle 0,28 31,29" "$tmp/glyph_$n.miff"
    cells+=("$tmp/glyph_$n.miff")
    n=$((n + 1))
  done
  convert "${cells[@]}" -append "$tmp/glyphs.miff"
  with_alpha white "$tmp/glyphs.miff" picture_40.png
}

# The glow arc's pictures. The arc draws each segment as a sprite with the
# picture's upper or lower half (v 0..0.5 or 0.5..1, flipped at random); the
# first segment shows u 0..0.805, the inner ones 0.195..0.805, the last
# 0.195..1. So each half holds one horizontal line that passes through the
# half's middle row at u = 0, 0.195, 0.805 and 1 (where segments meet) and
# wanders in between; a glow surrounds it, and the rows at the halves' edges
# are clear. Grey = sqrt(intensity), alpha = intensity.
arc_line_points() {  # kind amplitude half
  awk -v kind="$1" -v amp="$2" -v half="$3" '
    function pin(u) {  # 0 where segments meet, 1 halfway between
      if (u < 0.195) return sin(3.14159265 * u / 0.195)
      if (u < 0.805) return sin(3.14159265 * (u - 0.195) / 0.61)
      return sin(3.14159265 * (u - 0.805) / 0.195)
    }
    function jitter(k) { x = sin(k * 12.9898 + half * 78.233) * 43758.5453; return (x - int(x)) * 2 - 1 }
    BEGIN {
      cy = 31.5 + 64 * half; n = 0; step = (kind == "jagged") ? 6 : 2
      for (x = 0; x < 256; x += step) xs[n++] = x
      xs[n++] = 256 * 0.195; xs[n++] = 256 * 0.805; xs[n++] = 256
      for (a = 0; a < n; a++) for (b = a + 1; b < n; b++) if (xs[b] < xs[a]) { t = xs[a]; xs[a] = xs[b]; xs[b] = t }
      for (a = 0; a < n; a++) {
        u = xs[a] / 256
        if (kind == "jagged") z = 0.6 * jitter(a) + 0.4 * sin(2 * 3.14159265 * (2 + half) * u + 1.3 * half)
        else z = 0.6 * sin(2 * 3.14159265 * (3 + half) * u + 0.5 + 2.2 * half) + 0.4 * sin(2 * 3.14159265 * (7 - half) * u + 1.6 + 0.9 * half)
        printf "%s%.2f,%.2f ", (a == 0 ? "M " : "L "), xs[a], cy + amp * pin(u) * z
      }
    }'
}
arc_picture() {  # kind amplitude "thickening options" glow-sigma glow-gain output.png
  local kind=$1 amp=$2 thicken=$3 sigma=$4 gain=$5 out=$6
  # Lines are drawn one pixel wide and thickened afterwards: ImageMagick 6.9
  # drops long paths drawn with wide strokes.
  # shellcheck disable=SC2086
  convert -size 256x128 xc:black -fill none -stroke white -strokewidth 1 \
    -draw "path '$(arc_line_points "$kind" "$amp" 0)'" -draw "path '$(arc_line_points "$kind" "$amp" 1)'" \
    $thicken "$tmp/arc_line.miff"
  convert -size 256x64 xc: -channel R -fx 'clamp(min(j,h-1-j)/4,0,1)' -separate +channel "$tmp/arc_half.miff"
  convert "$tmp/arc_line.miff" \( +clone -blur "0x$sigma" -auto-level -evaluate multiply "$gain" \) \
    -compose screen -composite \( "$tmp/arc_half.miff" "$tmp/arc_half.miff" -append \) \
    -compose multiply -composite "$tmp/arc_alpha.miff"
  write_png "$tmp/arc_alpha.miff" -evaluate pow 0.5 "$tmp/arc_alpha.miff" -alpha off \
    -compose CopyOpacity -composite "$out"
}

# 95: the arc picture of variant 1: a thin jagged lightning line.
picture_95() { arc_picture jagged 11 "-blur 0x0.4 -level 0,70%" 5 0.55 picture_95.png; }

# 98: the arc picture of the other variant: a thicker, gently waving plasma beam.
picture_98() { arc_picture smooth 6 "-morphology Dilate Disk:1.5 -blur 0x1" 7 0.7 picture_98.png; }

# 71: the clock's face. An ivory dial (radial gradient) in a dark rim, a thin
# inner ring, 60 minute ticks, 12 bold hour ticks and the numerals 1-12
# (DejaVu Sans) upright with 12 at the top; transparent outside the rim.
picture_71() {
  local m r hr ticks="translate 256,256" numerals=()
  for m in $(seq 0 59); do
    if [ $((m % 5)) -eq 0 ]; then r="-4.5,-224 4.5,-192"; else r="-1.5,-224 1.5,-210"; fi
    ticks+=" push graphic-context rotate $((m * 6)) rectangle $r pop graphic-context"
  done
  for hr in $(seq 1 12); do
    numerals+=(-annotate "$(awk -v h="$hr" 'BEGIN { printf "%+.1f%+.1f", 160 * sin(h * 3.14159265 / 6), -160 * cos(h * 3.14159265 / 6) }')" "$hr")
  done
  convert -size 500x500 radial-gradient:'#fffdf6'-'#e6ddc9' -gravity center -background none -extent 512x512 \
    \( -size 512x512 xc:black -fill white -draw "circle 255.5,255.5 255.5,18.5" \) \
    -alpha off -compose CopyOpacity -composite "$tmp/dial.miff"
  write_png -size 512x512 xc:none -fill '#2b2b30' -draw "circle 255.5,255.5 255.5,2" \
    "$tmp/dial.miff" -compose over -composite \
    -fill none -stroke '#9a9384' -strokewidth 1.5 -draw "circle 255.5,255.5 255.5,26" \
    -stroke none -fill '#2b2b30' -draw "$ticks" \
    -font "$fonts/DejaVuSans.ttf" -pointsize 42 -gravity center "${numerals[@]}" picture_71.png
}

# 72: the clock's hands. One dark hand, tip at the top, a round boss where it
# turns (about 5/6 down) and a short tail. The clock squeezes the hands' mesh
# to a thin strip across the picture's width, so the hand fills that width.
picture_72() {
  write_png -size 64x256 xc:none -fill '#1e1e23' -stroke none \
    -draw "polygon 32,2 44,40 58,200 6,200 20,40" \
    -draw "ellipse 32,212 30,16 0,360" \
    -draw "polygon 14,212 50,212 54,246 10,246" -draw "ellipse 32,246 22,7 0,360" \
    picture_72.png
}

ids=("$@")
[ ${#ids[@]} -gt 0 ] || ids=(7 8 93 62 89 58 59 60 40 95 98 71 72)
for id in "${ids[@]}"; do
  if ! declare -F "picture_$id" >/dev/null; then
    echo "make_pictures.sh: no picture $id here" >&2
    exit 1
  fi
  "picture_$id"
done
