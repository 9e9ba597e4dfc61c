#!/usr/bin/env bash
# Runs a command under a fresh virtual X server of the given screen size:
#   with_xvfb.sh 1280x1024 command [arguments...]
# Exits 77 (a skipped test) when Xvfb is not installed. The server does not
# reset when its last client goes: a program started during a reset would
# find no display.
set -u
size=$1; shift
command -v Xvfb >/dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xpid=$!
trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null; rm -f "$fifo"' EXIT
read -r -t 120 number <"$fifo" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$number" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
"$@"
