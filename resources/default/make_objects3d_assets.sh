#!/bin/bash
# Makes the pictures and the mesh that the built-in scene's 3D objects carry:
# butterfly wings (the butterflies take their wing picture from the
# document), and the falling leaf's mesh and pictures (a drifting mesh array
# embeds both). ImageMagick 6 and awk; nothing is downloaded. The build does
# not run it: the files it writes are committed.
#
#   resources/default/make_objects3d_assets.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
command -v convert >/dev/null || { echo "make_objects3d_assets.sh: ImageMagick's convert is needed" >&2; exit 1; }
export MAGICK_THREAD_LIMIT=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

write_png() {  # convert-arguments... output (relative to resources/default)
  local out=${*: -1}
  convert "${@:1:$#-1}" -depth 8 -strip "$here/$out"
  echo "wrote $out"
}

# A right butterfly wing, 256 x 256: the hinge (the body side) is the left
# edge, the front edge the top, as the wing mesh (common pack mesh 69) maps
# it. Forewing and hindwing outlines are Bezier paths; the colour is a
# gradient from the body out, inside a dark margin with pale spots, crossed
# by dark veins. The alpha is the outline, softened by half a pixel.
fore='M 4,26 C 60,2 170,-2 248,20 C 240,58 216,108 192,132 C 120,130 50,124 4,112 Z'
hind='M 4,104 C 80,108 162,118 180,140 C 188,190 152,240 102,248 C 62,252 22,230 4,190 Z'
veins='M 4,42 L 240,26 M 4,62 L 230,66 M 4,82 L 208,114 M 4,100 C 60,104 120,112 156,128
       M 4,122 L 178,162 M 4,142 L 156,218 M 4,164 L 98,244 M 4,182 L 44,236'
spots='238,33 233,52 224,74 212,96 199,117 177,151 173,176 163,201 143,225 113,240 82,244 52,235'
wing() {  # inner-colour outer-colour margin-colour spot-colour margin-width output
  local inner=$1 outer=$2 margin=$3 spot=$4 width=$5 out=$6 dots="" p
  for p in $spots; do dots+=" circle $p ${p%,*},$(( ${p#*,} + 3 ))"; done
  convert -size 256x256 xc:black -fill white -draw "path '$fore'" -draw "path '$hind'" "$tmp/shape.miff"
  convert "$tmp/shape.miff" -morphology Erode "Disk:$width" "$tmp/inner.miff"
  convert -size 256x256 radial-gradient:"$inner-$outer" -distort SRT "0,128 1.6 0 0,128" "$tmp/colour.miff"
  convert -size 256x256 "xc:$margin" "$tmp/colour.miff" "$tmp/inner.miff" -compose over -composite \
    -fill none -stroke "$margin" -strokewidth 2.5 -draw "path '$veins'" -strokewidth 3 -draw "path '$fore'" \
    -stroke none -fill "$spot" -draw "$dots" "$tmp/painted.miff"
  write_png "$tmp/painted.miff" \( "$tmp/shape.miff" -blur 0x0.6 \) -alpha off -compose CopyOpacity -composite \
    "pictures/$out"
}

# A maple leaf, 256 x 256, stem at the bottom (the leaf mesh maps the top
# edge to its tip): five pointed lobes with toothed edges (the right half
# listed, the left half its mirror image), veins from the stem, colour from
# the middle out; transparent around it.
maple_right='128,6 144,40 160,32 158,72 180,80 218,40 214,78 250,86 226,110 238,122 202,144 216,166 176,162 182,184 144,168 134,208'
maple_points() {
  local p left="" right=""
  for p in $maple_right; do
    right+=" $p"
    left="$((256 - ${p%,*})),${p#*,} $left"
  done
  echo "$right $left"
}
leaf_picture() {  # inner-colour outer-colour vein-colour output
  convert -size 256x256 xc:black -fill white -draw "polygon $(maple_points)" \
    -stroke white -strokewidth 5 -draw "line 128,190 128,252" "$tmp/leaf.miff"
  convert -size 256x256 radial-gradient:"$1-$2" "$tmp/leaf_colour.miff"
  convert "$tmp/leaf_colour.miff" -fill none -stroke "$3" -strokewidth 2.5 \
    -draw "line 128,250 128,20 line 128,176 36,92 line 128,176 220,92 line 128,176 50,156 line 128,176 206,156" \
    "$tmp/leaf_painted.miff"
  write_png "$tmp/leaf_painted.miff" \( "$tmp/leaf.miff" -blur 0x0.6 \) -alpha off -compose CopyOpacity -composite \
    "pictures/$4"
}

# The leaf mesh: a 2 x 2 leaf folded along its midrib (z, tip towards +z)
# and curled a little along it, so it catches the eye as it tumbles.
leaf_mesh() {
  awk 'BEGIN {
    nv = 0; nf = 0; n = 4
    for (i = 0; i <= 2; i++)
      for (j = 0; j <= n; j++) {
        x = i - 1; z = 1 - 2 * j / n
        vx[nv] = x; vy[nv] = 0.35 * (x < 0 ? -x : x) - 0.15 * z * z; vz[nv] = z; vu[nv] = i / 2; vv[nv] = j / n; nv++
      }
    for (i = 0; i < 2; i++)
      for (j = 0; j < n; j++) {
        A = i * (n + 1) + j; B = A + 1; C = B + n + 1; D = A + n + 1
        fa[nf] = A; fb[nf] = C; fc[nf] = B; nf++
        fa[nf] = A; fb[nf] = D; fc[nf] = C; nf++
      }
    printf "xof 0303txt 0032\n\n// A folded leaf for the drifting leaves of the built-in scene (make_objects3d_assets.sh).\n"
    printf "Frame Leaf {\n  Mesh LeafMesh {\n    %d;\n", nv
    for (i = 0; i < nv; i++) printf "    %.4f;%.4f;%.4f;%s\n", vx[i], vy[i], vz[i], (i < nv - 1 ? "," : ";")
    printf "    %d;\n", nf
    for (i = 0; i < nf; i++) printf "    3;%d,%d,%d;%s\n", fa[i], fb[i], fc[i], (i < nf - 1 ? "," : ";")
    printf "    MeshTextureCoords {\n      %d;\n", nv
    for (i = 0; i < nv; i++) printf "      %.4f;%.4f;%s\n", vu[i], vv[i], (i < nv - 1 ? "," : ";")
    printf "    }\n  }\n}\n"
  }' > "$here/meshes/leaf.x"
  echo "wrote meshes/leaf.x"
}

wing '#ffb347' '#e2620c' '#1c1410' '#fff4de' 9 wing_monarch.png
wing '#8fd3ff' '#1f5fd0' '#101828' '#e8f4ff' 7 wing_blue.png
wing '#fff6a0' '#f0cf2a' '#5a4a18' '#ff9a3a' 4 wing_lemon.png
leaf_picture '#e8501c' '#9a140c' '#5a0a06' leaf_maple_red.png
leaf_picture '#ffe04a' '#e0801a' '#8a4a08' leaf_maple_gold.png
leaf_mesh
