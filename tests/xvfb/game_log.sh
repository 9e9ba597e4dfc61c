# What the runs of the game under Xvfb share, sourced once $log (the game's
# log), $runtime (its folder) and $pid (the game's process) are set.

fail() {
  echo "$1"
  echo "--- the game's log:"; tail -n 30 "$log" 2>/dev/null
  echo "--- its error output:"; head -n 20 "$runtime/stderr"
  exit 1
}
# Waits up to $2 tenths of a second for a line of the log.
wait_log() {
  for _ in $(seq "$2"); do
    grep -qF "$1" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || fail "the game ended before \"$1\""
    sleep 0.1
  done
  fail "no \"$1\" in the log"
}
