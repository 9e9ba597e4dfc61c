#!/usr/bin/env bash
# The game as a player starts it on a screen that has no 640x480 mode: its
# window appears, covers the whole screen (full screen is a desktop-sized
# borderless window), and a termination signal then ends the game cleanly.
#   game_window.sh path/to/QWpc WIDTHxHEIGHT   (run under with_xvfb.sh)
set -u
game=$1 size=$2
command -v xdotool >/dev/null || { echo "xdotool is not installed: skipped"; exit 77; }
runtime=$(mktemp -d); chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
# The frame limit only ends a run that lost its way: the game runs until the
# window has been looked at, however long a loaded machine takes to show it.
XDG_RUNTIME_DIR=$runtime "$game" --frames 1000000 2>"$runtime/stderr" &
pid=$!
window=
# Generous waits: on a loaded machine the window can take seconds to appear.
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^Quellwick 2$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.1
done
ok=1
if [ -z "$window" ]; then
  echo "the game's window never appeared"; ok=0
else
  # The size settles once the device is made; give it a moment. The device
  # may make the window anew, so it is looked up each time.
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Quellwick 2$' 2>/dev/null | head -n1)
    geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p')
    [ "$geometry" = "$size" ] && break
    sleep 0.1
  done
  [ "$geometry" = "$size" ] || { echo "window is $geometry, the screen $size"; ok=0; }
fi
kill -TERM $pid 2>/dev/null
wait $pid; status=$?
[ $status -eq 0 ] || { echo "the game ended with status $status"; cat "$runtime/stderr"; ok=0; }
# Whatever the window system loads for the window must not be taken for the
# game's own memory: a clean run reports no leaks.
if grep -q "Memory leaks detected" "$runtime/stderr"; then
  echo "the run reported leaks:"; head -n 20 "$runtime/stderr"; ok=0
fi
[ $ok -eq 1 ] && echo "window $window covers the $size screen"
[ $ok -eq 1 ]
