#!/usr/bin/env bash
# Remakes the built-in scene's music and chime with sox and lame (not run by
# the build; the MP3 files are committed). Usage: bash make_sounds.sh
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Evening ambient: eight soft chords of six seconds (A minor, F, C, G, A minor,
# F, D minor, E) under a slow plucked melody, with reverb; 48 seconds, looping.
i=0
for chord in "220 261.63 329.63" "174.61 220 261.63" "130.81 196 261.63" "196 246.94 293.66" \
             "220 261.63 329.63" "174.61 220 261.63" "146.83 220 293.66" "164.81 207.65 246.94"; do
  set -- $chord
  i=$((i + 1))
  sox -n -r 44100 -c 1 "$work/chord$i.wav" synth 6 sine "$1" sine "$2" sine "$3" sine "$(echo "$1*2" | bc)" \
    remix 1-4 fade q 1.2 6 1.5 vol 0.18
done
sox "$work"/chord{1..8}.wav "$work/pads.wav"
j=0
for note in 659.25 523.25 587.33 493.88 523.25 440 493.88 392 659.25 587.33 523.25 493.88 440 523.25 587.33 415.3; do
  j=$((j + 1))
  sox -n -r 44100 -c 1 "$work/n$j.wav" synth 3 pluck "$note" fade 0 3 2.6 vol 0.22
done
sox "$work"/n{1..16}.wav "$work/melody.wav"
sox -m "$work/pads.wav" "$work/melody.wav" -c 2 "$work/mix.wav" reverb 70 50 100 gain -n -3 fade q 2 48 4
lame --quiet -b 80 "$work/mix.wav" evening_ambient.mp3

# Chime: two plucked high notes with a little reverb, 2.5 seconds.
sox -n -r 44100 -c 1 "$work/chime.wav" synth 2.5 pluck 1318.5 pluck 1975.5 remix 1-2 fade 0 2.5 2 vol 0.3 reverb 40
lame --quiet -b 64 "$work/chime.wav" chime.mp3
