#!/usr/bin/env bash
# make_seeds.sh KIND DIR [BUILD]: writes a seed corpus for the fuzz target of
# KIND (document, picture, sound, mesh, effect) into DIR, from the test
# fixtures and small files made by the tools the tests use (sox, lame,
# ImageMagick). BUILD is the fuzz build folder (for the seed writer).
set -euo pipefail
kind=$1
dir=$2
build=${3:-build-fuzz}
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$dir"
case "$kind" in
  document)
    "$build/fuzz/fuzz_seed_writer" "$dir"
    ;;
  picture)
    # The picture fuzzer reads one byte (the largest side) before the file.
    tmp=$(mktemp -d)
    cp "$root"/tests/data/pictures/* "$tmp/"
    convert -size 40x30 gradient:red-blue -interlace PNG "$tmp/interlaced.png"
    convert -size 40x30 gradient:black-white -colors 2 -depth 1 "$tmp/one_bit.png"
    convert -size 40x30 gradient:green-yellow -interlace JPEG "$tmp/progressive.jpg"
    convert -size 40x30 gradient:white-black -type Palette BMP3:"$tmp/palette.bmp"
    convert -size 40x30 gradient:orange-purple -define webp:lossless=true "$tmp/lossless.webp"
    convert -size 40x30 gradient:cyan-navy -quality 70 "$tmp/lossy.webp"
    "$build/fuzz/fuzz_seed_writer" "$tmp" dds
    for f in "$tmp"/*; do
      for side in 0 1; do
        { printf "\\x0$side"; cat "$f"; } > "$dir/$(basename "$f").$side"
      done
    done
    rm -rf "$tmp"
    ;;
  sound)
    sox -q -n -r 8000 -c 1 "$dir/pcm16.wav" synth 0.2 sine 440
    sox -q -n -r 1000 -c 1 -b 8 "$dir/pcm8.wav" synth 0.2 sine 200
    sox -q -n -r 96000 -c 2 -b 24 "$dir/pcm24.wav" synth 0.05 sine 440
    sox -q -n -r 22050 -c 1 -e floating-point -b 32 "$dir/float.wav" synth 0.1 sine 440
    sox -q -n -r 8000 -c 1 -e mu-law "$dir/mulaw.wav" synth 0.2 sine 440
    sox -q -n -r 8000 -c 1 -e a-law "$dir/alaw.wav" synth 0.2 sine 440
    sox -q -n -r 8000 -c 1 -e ima-adpcm "$dir/ima.wav" synth 0.2 sine 440
    sox -q -n -r 8000 -c 2 -e ms-adpcm "$dir/ms.wav" synth 0.2 sine 440
    sox -q -n -r 44100 -c 2 "$dir/stereo.wav" synth 0.3 sine 440
    lame --quiet -b 128 "$dir/stereo.wav" "$dir/cbr.mp3"
    lame --quiet -V 5 "$dir/stereo.wav" "$dir/vbr.mp3"
    lame --quiet -b 8 "$dir/pcm16.wav" "$dir/mpeg25.mp3"
    lame --quiet -b 32 --add-id3v2 --tt Seed "$dir/pcm16.wav" "$dir/id3.mp3"
    ;;
  mesh)
    # The mesh fuzzer reads one byte (what to fuzz) before the file: the text
    # reader, the child's answer (a made-up one: one triangle), the whole path.
    for f in "$root"/tests/data/meshes/*.x; do
      for mode in 0 3; do
        { printf "\\x0$mode"; cat "$f"; } > "$dir/$(basename "$f").$mode"
      done
    done
    {
      printf '\x02'
      printf '\x01\x00\x00\x00\x03\x00\x00\x00\x03\x00\x00\x00'  # ok, 3 vertices, 3 indices
      head -c 96 /dev/zero                                                  # vertices
      printf '\x00\x00\x01\x00\x02\x00'                                   # indices
      head -c 16 /dev/zero                                                  # centre, radius
    } > "$dir/answer.2"
    ;;
  effect)
    cp "$root"/tests/data/effects/*.efb "$dir/"
    ;;
  *)
    echo "make_seeds.sh: unknown kind $kind" >&2
    exit 2
    ;;
esac
