#!/bin/bash
# The saver's CPU per presented frame against XScreenSaver's stock slideshow
# hack (glslideshow), each full screen on the same virtual display (Xvfb,
# 1920x1080, Mesa's software rasteriser) for the same time, with the same
# photographs. CPU is the process's user + system time (its waited-for
# children included) from /proc; frames are counted by a small preload that
# wraps the buffer swap. Prints one line a run and the ratios.
#
#   bench/saver_cpu_vs_stock.sh path/to/lumen-scene [seconds [document]]
#
# With a document, ours also plays it (to see what a slide of it costs).
set -euo pipefail

program=$(realpath "${1:?usage: $0 path/to/lumen-scene [seconds]}")
seconds=${2:-30}
document=${3:+$(realpath "$3")}
stock=/usr/libexec/xscreensaver/glslideshow
[ -x "$stock" ] || { echo "no $stock (Debian package xscreensaver-gl)" >&2; exit 2; }
command -v Xvfb > /dev/null || { echo "no Xvfb (Debian package xvfb)" >&2; exit 2; }
command -v convert > /dev/null || { echo "no convert (Debian package imagemagick)" >&2; exit 2; }

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -shared -fPIC -O2 -o "$work/swap_count.so" "$(dirname "$0")/saver_cpu/swap_count.c" -ldl

# Six 1920x1080 photographs-like pictures (smooth noise, different seeds).
mkdir -p "$work/photos"
for i in 1 2 3 4 5 6; do
  convert -size 1920x1080 -seed "$i" plasma:fractal -quality 90 "$work/photos/photo$i.jpg"
done

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
sleep 2
export DISPLAY=$display

# The stock hack finds its pictures through XScreenSaver's settings file.
mkdir -p "$work/home"
cat > "$work/home/.xscreensaver" << SETTINGS
imageDirectory: $work/photos
grabDesktopImages: False
chooseRandomImages: True
SETTINGS

clock_ticks=$(getconf CLK_TCK)
# CPU seconds of a running process, its waited-for children included.
cpu_seconds() {
  awk -v t="$clock_ticks" '{ sub(/^.*\) /, ""); print ($12 + $13 + $14 + $15) / t }' "/proc/$1/stat"
}

# run NAME COMMAND...: runs the command for $seconds, prints "NAME cores fps cpu_ms_per_frame"
# and the X server's CPU over the same time: with Mesa's software rasteriser a
# client renders itself and the server puts each frame up, so the server's share
# is part of what a frame costs.
run() {
  local name=$1
  shift
  local count="$work/$name.frames"
  rm -f "$count"
  HOME="$work/home" SWAP_COUNT_FILE="$count" LD_PRELOAD="$work/swap_count.so" "$@" > "$work/$name.log" 2>&1 &
  local pid=$!
  local server_before
  server_before=$(cpu_seconds "$xvfb")
  sleep "$seconds"
  local cpu server
  cpu=$(cpu_seconds "$pid")
  server=$(awk -v a="$server_before" -v b="$(cpu_seconds "$xvfb")" 'BEGIN { print b - a }')
  local frames=0
  [ -s "$count" ] && frames=$(tr -d ' \n' < "$count")
  kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  awk -v n="$name" -v c="$cpu" -v x="$server" -v f="$frames" -v s="$seconds" 'BEGIN {
    printf "%-24s %.2f cores  %5.1f fps  %6.2f ms CPU a frame  (+ X server %.2f cores, %6.2f ms a frame)\n",
      n, c / s, f / s, f ? 1000 * c / f : 0, x / s, f ? 1000 * x / f : 0 }'
  echo "$name $cpu $frames $server" >> "$work/results"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
run stock_glslideshow "$stock" -root
run ours_pictures "$program" -root --mute --pictures "$work/photos"
run ours_builtin_scene "$program" -root --mute
if [ -n "$document" ]; then run ours_document "$program" -root --mute --document "$document"; fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

awk '{ cpu[$1] = $2; frames[$1] = $3; both[$1] = $2 + $4 }
  END {
    s = frames["stock_glslideshow"] ? cpu["stock_glslideshow"] / frames["stock_glslideshow"] : 0
    sb = frames["stock_glslideshow"] ? both["stock_glslideshow"] / frames["stock_glslideshow"] : 0
    for (n in cpu) if (n != "stock_glslideshow" && frames[n] && s)
      printf "%s: CPU a frame %.2f x the stock hack'"'"'s (%.2f x with the X server'"'"'s share)\n", n,
        cpu[n] / frames[n] / s, both[n] / frames[n] / sb
  }' "$work/results"
