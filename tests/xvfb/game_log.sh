# What the runs of the game under Xvfb share, sourced once $log (the game's
# log), $runtime (its folder) and $pid (the game's process) are set.

fail() {
  echo "$1"
  echo "--- the game's log:"; tail -n 30 "$log" 2>/dev/null
  echo "--- its error output:"; head -n 20 "$runtime/stderr"
  exit 1
}
# Waits for a line of the log: $2 tenths of a second is what the game takes
# on an idle machine, and the wait allows ten times that (a loaded machine, a
# sanitizer build); it ends as soon as the line is there.
wait_log() {
  for _ in $(seq $(( $2 * 10 ))); do
    grep -qF "$1" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || fail "the game ended before \"$1\""
    sleep 0.1
  done
  fail "no \"$1\" in the log"
}
