#!/usr/bin/env bash
# The front end in a real window, driven with real key presses: the game on
# the demo data goes through its videos to the title; Return answers the
# title, Escape says "no" to loading a profile, and the main menu comes up
# with New selected. Down moves the selection to Options, past the two greyed
# items (nothing to continue, no progress), and a tap of Up too quick for any
# frame to see it held moves it back. What the window shows is checked from a
# dump of it: the selected icon is orange, the others blue.
#   frontend_keys.sh path/to/QWpc   (run under with_xvfb.sh)
set -u
game=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in xdotool xwd python3; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
runtime=$(mktemp -d); chmod 700 "$runtime"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT
log=$runtime/log
# Fixed frame time: the game's animations take the same number of frames on
# any machine; the frame limit only ends a run that lost its way.
XDG_RUNTIME_DIR=$runtime "$game" --fixed-frame-time 0.02 --frames 1000000 --log "$log" 2>"$runtime/stderr" &
pid=$!

source "$here/game_log.sh"
# A press as a player makes it: down, 0.2 s, up, in one xdotool run (between
# two runs of xdotool a loaded machine can hold the key for a second, and a
# key held that long rightly repeats its move). The game takes a press
# shorter than one of its frames too.
press() {
  xdotool keydown "$1" sleep 0.2 keyup "$1"
}
# Presses a key until the log shows what it leads to: a screen that has just
# appeared may not take input for its first frames, and on a loaded machine
# those can last seconds. A key that was taken is not pressed again.
press_until() {
  local key=$1 line=$2
  for _ in 1 2 3 4 5; do
    press "$key"
    for _ in $(seq 40); do
      grep -qF "$line" "$log" 2>/dev/null && return 0
      kill -0 "$pid" 2>/dev/null || fail "the game ended before \"$line\""
      sleep 0.1
    done
  done
  fail "$key never led to \"$line\""
}
# Dumps the screen (the full-screen window covers it) until the icons show
# the given colours, for up to $1 tenths of a second of wall-clock time (a
# dump and its check can take a quarter of a minute on a heavily loaded
# machine: the waits leave room for several).
wait_icons() {
  local until=$(( $(date +%s%N) / 100000000 + $1 )); shift
  while :; do
    xwd -silent -root >"$runtime/shot.xwd" 2>"$runtime/xwd.err" &&
      python3 "$here/shot_check.py" "$runtime/shot.xwd" "$@" >"$runtime/check" && return 0
    [ $(( $(date +%s%N) / 100000000 )) -lt $until ] || break
    sleep 0.1
  done
  cat "$runtime/check" "$runtime/xwd.err" 2>/dev/null
  fail "the menu never showed $*"
}

wait_log "FrontEndGameState: title screen" 300
# The window the device made (full screen: the whole screen) takes the keys.
window=$(xdotool search --onlyvisible --name '^Quellwick 2$' 2>/dev/null | head -n1)
[ -n "$window" ] || fail "the game's window is not there"
xdotool windowfocus --sync "$window" 2>/dev/null
press_until Return "FrontEndGameState: loading the profile"
press_until Escape "FrontEndGameState: main menu"
# The icons have arrived when they are wholly in place.
wait_icons 900 new=0:orange:0.9 continue=1:blue:0.9 quick=2:blue:0.9 options=3:blue:0.9
cat "$runtime/check"
# The menu takes input a moment after its items arrive: a press it did not
# take leaves New selected and is made again, and a loaded machine gets time
# to draw the move before a press counts as lost.
moved=0
for _ in 1 2 3; do
  press Down
  if (wait_icons 300 new=0:blue continue=1:blue quick=2:blue options=3:orange >/dev/null); then moved=1; break; fi
  # New still selected: the press was not taken. Otherwise the move was
  # caught between two pictures (a loaded machine draws slowly): it gets
  # more time before the selection counts as gone elsewhere.
  python3 "$here/shot_check.py" "$runtime/shot.xwd" new=0:orange >/dev/null && continue
  if (wait_icons 600 new=0:blue continue=1:blue quick=2:blue options=3:orange >/dev/null); then moved=1; break; fi
  fail "the selection went elsewhere: $(cat "$runtime/check")"
done
[ $moved -eq 1 ] || fail "Down never moved the selection"
cat "$runtime/check"
echo "Down moved the selection from New to Options"
# A tap quicker than any frame (xdotool's key: down and up at once, both
# arriving between two of the game's reads of the keyboard) is taken too,
# once: Up goes back to New, past the two greyed items.
xdotool key Up
(wait_icons 600 new=0:orange continue=1:blue quick=2:blue options=3:blue >/dev/null) ||
  fail "a quick Up did not go back to New: $(cat "$runtime/check")"
cat "$runtime/check"
echo "a quick Up moved the selection back to New"
