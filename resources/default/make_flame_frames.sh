#!/bin/bash
# Makes the frames of the candle flame the built-in scene and the generators' showcase play with a
# static animation: six 64 x 128 frames of a teardrop flame whose tip sways
# and flickers, white-yellow at the core, orange at the rim, shape in the
# alpha. ImageMagick 6 `-fx`, no noise: the same files on every run.
# Ours, under the project's licence.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)/pictures
export MAGICK_THREAD_LIMIT=1
for f in 0 1 2 3 4 5; do
  # phase of the sway and the flicker of the height, one step of a whole turn per frame
  p=$(awk -v f="$f" 'BEGIN { printf "%.4f", f * 6.2831853 / 6 }')
  fx="yy=j/h; xx=i/w-0.5; tp=0.12+0.05*sin($p*2+1); tt=(yy-tp)/(0.92-tp);"
  fx="$fx ss=0.12*sin($p)*pow(1-tt,2)+0.03*sin($p*3+tt*5)*(1-tt);"
  fx="$fx wd=0.26*pow(max(tt,0),0.6)*pow(max(1-tt,0),0.35)*1.8+0.001;"
  fx="$fx dd=abs(xx-ss)/wd;"
  convert -size 64x128 xc: -fx "$fx tt<0||tt>1 ? 0 : max(0,1-dd*dd)" -blur 0x1.2 "$here/flame_alpha_$f.png"
  convert -size 64x128 xc: -fx "$fx tt<0||tt>1 ? 0 : min(1,1.3*max(0,1-1.3*dd)*pow(tt,0.3))" -blur 0x1.5 "$here/flame_core_$f.png"
  convert -size 64x128 xc:'#ff8a1e' \( -size 64x128 xc:'#fff6c8' "$here/flame_core_$f.png" -alpha off \
    -compose CopyOpacity -composite \) -compose over -composite \
    "$here/flame_alpha_$f.png" -alpha off -compose CopyOpacity -composite -depth 8 -strip "$here/flame_$f.png"
  rm "$here/flame_alpha_$f.png" "$here/flame_core_$f.png"
  echo "wrote flame_$f.png"
done
