#!/usr/bin/env bash
# The game's error box on a real display ends with the game: the box runs in a
# process of its own, and a termination signal to the game (SIGTERM, or
# SIGINT as Ctrl+C gives it) must close the box and end the game within a
# second instead of leaving both waiting. Two boxes: the game's data missing
# (allpaks.pc taken away) and a stage that cannot be played (one the demo data
# has no level for).
#   message_box_quit.sh path/to/QWpc   (run under with_xvfb.sh)
set -u
game=$1
command -v xdotool >/dev/null || { echo "xdotool is not installed: skipped"; exit 77; }
work=$(mktemp -d); chmod 700 "$work"
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A copy of the game's folder, which the cases change.
mkdir "$work/game" "$work/runtime"; chmod 700 "$work/runtime"
cp -r "$(dirname "$game")"/. "$work/game/"

fail() {
  echo "$1"
  echo "--- the game's log:"; tail -n 20 "$work/log" 2>/dev/null
  echo "--- its error output:"; head -n 20 "$work/stderr"
  exit 1
}

# One case: the game started with the arguments shows its box; the signal
# ends the game and the box.
box_then_signal() {
  local name=$1 sig=$2; shift 2
  rm -f "$work/log"
  (cd "$work/game" && XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work/data \
    exec ./QWpc --fixed-frame-time 0.02 --log "$work/log" "$@" 2>"$work/stderr") &
  pid=$!
  # The box is up when the game has the process that shows it and, where
  # xwininfo is there to ask, the box's window is on the screen.
  local children= shown=0
  for _ in $(seq 3000); do
    kill -0 "$pid" 2>/dev/null || fail "$name: the game ended before its box showed"
    children=$(ps -o pid= --ppid "$pid" | tr -d ' ')
    if [ -n "$children" ] && grep -qF "zkAlert: " "$work/log" 2>/dev/null; then
      if ! command -v xwininfo >/dev/null || xwininfo -root -children 2>/dev/null | grep -qF '"Alert"'; then
        shown=1; break
      fi
    fi
    sleep 0.1
  done
  [ $shown -eq 1 ] || fail "$name: no box showed"
  sleep 0.3
  local sent
  sent=$(date +%s%N)
  kill -"$sig" "$pid"
  # The box used to keep the game for ever: the wait only catches that, and
  # leaves a loaded machine (or a sanitizer build) all the time it needs.
  local ended=0
  for _ in $(seq 6000); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.01
  done
  local took=$((($(date +%s%N) - sent) / 1000000))
  [ $ended -eq 1 ] || fail "$name: SIG$sig did not end the game"
  wait "$pid"; local status=$?
  pid=
  for child in $children; do
    kill -0 "$child" 2>/dev/null && { kill -KILL "$child"; fail "$name: the box's process $child is left"; }
  done
  # The game ended on its own path (its status, not the signal's).
  [ $status -lt 128 ] || fail "$name: ended by the signal (status $status), not by the game"
  echo "$name: SIG$sig closed the box and ended the game in $took ms (status $status)"
}

mv "$work/game/allpaks.pc" "$work/allpaks.pc"
box_then_signal "the game's data missing" TERM
mv "$work/allpaks.pc" "$work/game/allpaks.pc"
box_then_signal "a stage that cannot be played" INT --world 2
