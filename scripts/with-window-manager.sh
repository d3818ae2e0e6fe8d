#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb) and a window manager (openbox) of its own, for
# the tests of window geometry, close boxes and title bars. The display is one Xvfb picks free;
# the command finds it in QUELLON_WM_DISPLAY (and DISPLAY). The window manager is up before the
# command starts; both are stopped when the command ends, however it ends. The exit code is the
# command's.
#   bash scripts/with-window-manager.sh ctest --test-dir build
set -euo pipefail

run_dir=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cmd_pid=""
stop() {
  [ -n "$cmd_pid" ] && kill "$cmd_pid" 2>/dev/null && wait "$cmd_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$run_dir"
  return 0
}
trap stop EXIT
trap 'exit 130' INT TERM

fail() {
  echo "with-window-manager: $*" >&2
  for log in "$run_dir"/*.log; do [ -s "$log" ] && sed 's/^/  /' "$log" >&2; done
  exit 1
}

# Xvfb writes the number of the display it took to the pipe once it accepts connections.
mkfifo "$run_dir/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run_dir/displayfd" >"$run_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
# A loaded machine can take long to start either; the deadlines only bound a start that hangs.
display=""
read -r -t 120 display <"$run_dir/displayfd" || true
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display" QUELLON_WM_DISPLAY=":$display"

# openbox, with its own empty settings folders; ready once it names itself on the root window. On a
# loaded machine the X server may not take openbox's connection at its first try (openbox then ends
# at once, "Failed to open the display"): it is started again until the deadline.
mkdir -p "$run_dir/config" "$run_dir/cache"
start_openbox() {
  XDG_CONFIG_HOME="$run_dir/config" XDG_CACHE_HOME="$run_dir/cache" openbox >>"$run_dir/openbox.log" 2>&1 &
  wm_pid=$!
}
wm_ready() {
  local props
  props=$(obxprop --root 2>/dev/null) || return 1
  [[ $props == *_NET_SUPPORTING_WM_CHECK* ]]
}
start_openbox
starts=1
deadline=$((SECONDS + 120))
while ((SECONDS < deadline)); do
  wm_ready && break
  if ! kill -0 "$wm_pid" 2>/dev/null; then
    wait "$wm_pid" 2>/dev/null || true
    ((starts < 5)) || fail "openbox ended at its start $starts times"
    sleep 1
    start_openbox
    starts=$((starts + 1))
  fi
  sleep 0.1
done
wm_ready || fail "openbox did not come up"
echo "X server with window manager on $DISPLAY"

# In the background, so that a signal to this script ends it at once (and the command with it).
rc=0
"$@" &
cmd_pid=$!
wait "$cmd_pid" || rc=$?
cmd_pid=""
exit "$rc"
