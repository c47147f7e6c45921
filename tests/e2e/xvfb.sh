# Sourced by the end-to-end scripts (bash). start_xvfb starts Xvfb on a display number of its
# own: the server takes the first free one and says which, so tests running side by side
# never share a display. Uses the caller's WORK folder, PIDS array and fail function, and
# exports DISPLAY.
start_xvfb() {
  exec 3> "$WORK/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  PIDS+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$WORK/display")"
}
