#!/usr/bin/env bash
# The combat world on the demo stage in a real window, played with real key
# presses and mouse buttons: the hero walks off the ledge to the floor before
# the stone wall, fires at it (a hole, dark where the round struck), reloads
# (the clip drops to the floor) and throws a grenade at the wall's foot (its
# blast leaves a scorch on the floor there). The log is checked for each
# step and the screen dumps for the marks.
#   combat_world.sh path/to/QWpc [folder to keep the dumps in]   (under with_xvfb.sh)
set -u
game=$1
keep=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
for tool in xdotool xwd python3; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
runtime=$(mktemp -d); chmod 700 "$runtime"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  for k in w r; do xdotool keyup $k 2>/dev/null; done
  xdotool mouseup 3 2>/dev/null
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp "$runtime"/*.xwd "$runtime/log" "$keep"/ 2>/dev/null; fi
  rm -rf "$runtime"
}
trap cleanup EXIT
log=$runtime/log
# The demo stage started directly; a fixed frame time makes the game's steps
# the same on any machine, the frame limit only ends a run that lost its way.
XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime XDG_DATA_HOME=$runtime/data \
  "$game" --world 1 --fixed-frame-time 0.02 --frames 1000000 --log "$log" 2>"$runtime/stderr" &
pid=$!

source "$here/game_log.sh"
# Lets the game run on for $1 seconds of the wall clock (its log has no frame
# count to wait for): the fade-in, a landing or the dust of an impact is over
# by then even on a loaded machine.
settle() { sleep "$1"; }
# A key or button held for a few of the game's frames, so that a frame sees
# it down, pressed again until the log shows what it leads to (a press the
# game did not take, on a loaded machine, is made again).
press_until() {
  local down=$1 up=$2 line=$3
  for hold in 0.2 0.3 0.4 0.6 0.8; do
    $down; sleep $hold; $up
    for _ in $(seq 40); do
      grep -qF "$line" "$log" 2>/dev/null && return 0
      kill -0 "$pid" 2>/dev/null || fail "the game ended before \"$line\""
      sleep 0.1
    done
  done
  fail "$down never led to \"$line\""
}
dump() { xwd -silent -root >"$runtime/$1.xwd" || fail "no dump of the screen"; }
check() {
  python3 "$here/marks_check.py" darker "$runtime/$1.xwd" "$runtime/$2.xwd" "${@:3}" || fail "$1 -> $2: no mark"
}

wait_log "press fire to start" 600
window=$(xdotool search --onlyvisible --name '^Quellwick 2$' 2>/dev/null | head -n1)
[ -n "$window" ] || fail "the game's window is not there"
xdotool windowfocus --sync "$window" 2>/dev/null
press_until "xdotool keydown Return" "xdotool keyup Return" "play starts"
wait_log "Hero: controlled at" 300
settle 3
# Forward off the ledge until he lands on the floor.
xdotool keydown w
wait_log "Hero: lands at" 300
xdotool keyup w
settle 3
dump before
# One round at the wall ahead: the hole lies where the crosshair points.
press_until "xdotool mousedown 1" "xdotool mouseup 1" "Combat: bullet holes 1, the newest at ("
grep -F "Combat: bullet holes 1, the newest at (" "$log"
# The dust of the impact has to clear before the hole shows; a loaded machine
# runs the game's fixed steps slower, so the wall is looked at again until it
# does, for two minutes at the most.
for _ in $(seq 30); do
  settle 4
  dump hole
  python3 "$here/marks_check.py" darker "$runtime/before.xwd" "$runtime/hole.xwd" 305 225 335 255 120 4 && break
done
check before hole 305 225 335 255 120 4
# The clip he fired from goes to the floor with the reload.
press_until "xdotool keydown r" "xdotool keyup r" "Combat: clips on the floor 1"
grep -F "Combat: clips on the floor" "$log"
settle 3
# A grenade thrown ahead with some charge (the button is let go once the log
# shows the charge past 0.4 s) bursts beyond the crates at the wall's foot.
# A blast more than 30 units above the floor (the grenade still bouncing
# when its fuse runs out) scorches nothing: then he throws another.
# Waits for a line written since $from: $2 tenths of a second on an idle
# machine, ten times that at the most (as wait_log).
wait_new() {
  for _ in $(seq $(( $2 * 10 ))); do
    tail -c +$((from + 1)) "$log" 2>/dev/null | grep -qF "$1" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the game ended before \"$1\""
    sleep 0.1
  done
  return 1
}
for _ in 1 2 3; do
  dump floor
  from=$(stat -c %s "$log")
  xdotool mousedown 3
  wait_new "grenade Timer = 0.4" 300 || fail "the grenade button was not taken"
  xdotool mouseup 3
  wait_new "Combat: hero throws a grenade" 100 || fail "no grenade left his hand"
  wait_new "Combat: look-at event" 100 || fail "the grenade did not go off"
  settle 1
  grep -qF "Combat: scorch marks 1" "$log" && break
done
wait_log "Combat: scorch marks 1" 10
grep -F -e "Combat: hero throws" -e "Combat: look-at event" -e "Combat: scorch marks" "$log"
# Once the smoke thins the floor is darker where the grenade burst. How long
# the smoke takes in wall-clock time is the machine's business (a loaded one
# runs the game's fixed steps slower), so the floor is looked at again until
# the mark shows, for two minutes at the most. Looked at often: the scorch
# itself fades after half a minute of the game's time.
for _ in $(seq 120); do
  settle 1
  dump scorch
  python3 "$here/marks_check.py" darker "$runtime/floor.xwd" "$runtime/scorch.xwd" 0 240 640 480 60 2000 && break
done
check floor scorch 0 240 640 480 60 2000
echo "a hole where the round struck, a clip on the floor and a scorch after the blast"
