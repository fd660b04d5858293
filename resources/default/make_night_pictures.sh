#!/bin/bash
# Makes the night and storm versions of two photographs of the built-in scene
# with ImageMagick 6 (the build does not run this script; the JPEG files it
# writes are committed next to it):
#   pictures/night_lake.jpg   "Evening Glow" after dusk: darker and blue,
#                             the sunset's last warmth in the clouds
#   pictures/storm_water.jpg  "By the Water" under a storm: grey-blue and dim
# They are derived from the wallpapers (see LICENSES.md) and keep their licence.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v convert >/dev/null || { echo "make_night_pictures.sh: ImageMagick's convert is needed" >&2; exit 1; }
cd "$here/pictures"

convert evening_glow.jpg -modulate 72,60,100 -gamma 0.8 \
  \( +clone -fill '#5a72c8' -colorize 100 \) -compose multiply -composite \
  -quality 88 -strip night_lake.jpg

convert by_the_water.jpg -modulate 78,25,100 -gamma 0.85 \
  \( +clone -fill '#8a98b8' -colorize 100 \) -compose multiply -composite \
  -quality 88 -strip storm_water.jpg
echo "wrote pictures/night_lake.jpg pictures/storm_water.jpg"
