#!/bin/bash
# Regenerates the meshes of the common resource pack as DirectX .x text
# files. The build does not run this script: the .x files it writes are
# committed next to it. See README.md for what each mesh is for.
#
#   resources/common/make_meshes.sh          # all meshes
#   resources/common/make_meshes.sh 70       # only these ids
#
# Needs only awk. Faces are wound clockwise seen from outside (Direct3D's
# front faces); all meshes lie in the frame conventions their objects
# expect (see the notes above each function).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

# The awk helpers every mesh uses: V(x, y, z, u, v) adds a vertex and
# returns its index, T(a, b, c) adds a triangle, Emit(name) prints the file.
x_lib='
  function V(x, y, z, u, v) { vx[nv] = x; vy[nv] = y; vz[nv] = z; vu[nv] = u; vv[nv] = v; return nv++ }
  function T(a, b, c) { fa[nf] = a; fb[nf] = b; fc[nf] = c; nf++ }
  # A flat n x n grid in the xz plane from (x0, z0): x grows with u, z falls with v.
  function Grid(n, x0, width, z0, depth,   i, j, A, B, C, D) {
    for (i = 0; i <= n; i++)
      for (j = 0; j <= n; j++) V(x0 + width * i / n, 0, z0 - depth * j / n, i / n, j / n)
    for (i = 0; i < n; i++)
      for (j = 0; j < n; j++) {
        A = i * (n + 1) + j; B = A + 1; C = B + n + 1; D = A + n + 1
        T(A, C, B); T(A, D, C)
      }
  }
  function Emit(name, comment,   i) {
    printf "xof 0303txt 0032\n\n%s\nFrame %s {\n  FrameTransformMatrix {\n", comment, name
    printf "    1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0;;\n  }\n"
    printf "  Mesh %sMesh {\n    %d;\n", name, nv
    for (i = 0; i < nv; i++) printf "    %.4f;%.4f;%.4f;%s\n", vx[i], vy[i], vz[i], (i < nv - 1 ? "," : ";")
    printf "    %d;\n", nf
    for (i = 0; i < nf; i++) printf "    3;%d,%d,%d;%s\n", fa[i], fb[i], fc[i], (i < nf - 1 ? "," : ";")
    printf "    MeshTextureCoords {\n      %d;\n", nv
    for (i = 0; i < nv; i++) printf "      %.4f;%.4f;%s\n", vu[i], vv[i], (i < nv - 1 ? "," : ";")
    printf "    }\n    MeshMaterialList {\n      1;\n      %d;\n      ", nf
    for (i = 0; i < nf; i++) printf "0%s", (i < nf - 1 ? ", " : ";;\n")
    printf "      Material White {\n        1.0; 1.0; 1.0; 1.0;;\n        0.0;\n        0.0; 0.0; 0.0;;\n        0.0; 0.0; 0.0;;\n      }\n    }\n  }\n}\n"
  }
  BEGIN { nv = 0; nf = 0; pi = 3.14159265358979 }
'

write_x() {  # output awk-program
  awk "$x_lib$2" > "$here/$1"
  echo "wrote $1"
}

# 68: the butterfly's body. A slender body of revolution along z, head
# towards +z (the butterfly turns it to its heading): abdomen, a narrow
# waist, a thick thorax, a neck and a round head, 50 units long and at most
# 9 across, with the hinge line of the wings (x = 0) inside the thorax. The
# texture wraps once around it (u) and runs from tail to head (v).
mesh_68() {
  write_x mesh_68.x '
    BEGIN {
      split("-28 -26.5 -23 -18 -12 -6 -2 0 3 7 10.5 12.5 14.5 17 19.5 21", pz, " ")
      split("0 1.6 2.7 3.3 3.5 3.2 2.4 2.2 4.0 4.6 4.0 2.4 3.3 3.4 2.2 0", pr, " ")
      rings = 16; seg = 12
      for (i = 1; i <= rings; i++)
        for (j = 0; j <= seg; j++) {
          a = 2 * pi * j / seg
          # A little flatter from top to bottom than from side to side.
          V(pr[i] * cos(a), 0.85 * pr[i] * sin(a), pz[i], j / seg, 1 - (i - 1) / (rings - 1))
        }
      for (i = 0; i < rings - 1; i++)
        for (j = 0; j < seg; j++) {
          A = i * (seg + 1) + j; B = A + 1; D = A + seg + 1; C = D + 1
          if (pr[i + 1] > 0) T(A, B, C)
          if (pr[i + 2] > 0) T(A, C, D)
        }
      Emit("ButterflyBody", "// The butterfly body of the common resource pack (made by make_meshes.sh).")
    }'
}

# 69: one butterfly wing, the right one: a flat quad in the xz plane from
# the hinge along z (x = 1) out to the tip (x = 81), front edge towards the
# head (+z). The picture shows the wing with the hinge on its left edge and
# the front at its top; its alpha gives the wing its outline. The butterfly
# draws it twice, the second mirrored, and turns both about the hinge.
mesh_69() {
  write_x mesh_69.x '
    BEGIN {
      # A 4 x 4 grid, so the wing is filtered evenly across.
      Grid(4, 1, 80, 40, 84)
      Emit("ButterflyWing", "// A butterfly wing of the common resource pack (made by make_meshes.sh).")
    }'
}

# 70: the clock's dial and hands: a square of 100 units in the xz plane
# centred on the origin, the picture upright with its top edge towards +z
# (12 o clock). The clock scales it by sizePercent / 100 and stands it up;
# the hands are the same square squeezed to strips.
mesh_70() {
  write_x mesh_70.x '
    BEGIN {
      Grid(2, -50, 100, 50, 100)
      Emit("ClockFace", "// The clock face and hands of the common resource pack (made by make_meshes.sh).")
    }'
}

ids=("$@")
[ ${#ids[@]} -gt 0 ] || ids=(68 69 70)
for id in "${ids[@]}"; do
  if ! declare -F "mesh_$id" >/dev/null; then
    echo "make_meshes.sh: no mesh $id here" >&2
    exit 1
  fi
  "mesh_$id"
done
