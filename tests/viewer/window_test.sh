#!/usr/bin/env bash
# curvex in a real window: under a private Xvfb it opens its window, the
# window shows exactly the frame it wrote to CURVEX_PNG (scaled by a whole
# factor), and Return in the window ends it with status 0, as does closing
# the window; S saves the chart into the working directory and says so;
# SIGTERM ends it with status 143. A table it cannot use is reported on the
# terminal, and no
# window opens.
#
# Usage: window_test.sh <curvex> <frame_compare> <close_window> <table>
set -uo pipefail
curvex=$(realpath "$1") frame_compare=$(realpath "$2")
close_window=$(realpath "$3") table=$(realpath "$4")
work=$(mktemp -d)
xvfb_pid='' viewer_pid=''

cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/out "$work"/xvfb.log; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}
# Runs a check again every 0.1 s until it succeeds or `tries` run out.
poll() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Xvfb takes the first free display itself and names it on descriptor 3.
# 1600 x 1100 fits the frame (the 640 x 480 screen and the room its texts
# take right of it) twice over, so the window is scaled. Without -noreset
# the server starts over each time its last client leaves (a viewer, an
# xdotool or xwd call), and a client that comes in the meantime is refused.
Xvfb -displayfd 3 -screen 0 1600x1100x24 -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
poll 100 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY
# The window system's libraries keep some allocations until the process
# ends; in a sanitizer build that is not a leak of curvex.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

cp "$table" "$work/lodex1.tab"
start_viewer() {
  (cd "$work" && CURVEX_PNG="$work/frame.png" exec "$curvex" lodex1.tab \
    </dev/null >"$work/out" 2>&1) &
  viewer_pid=$!
}
# Waits for the viewer to end and checks that it ended with status 0.
expect_ended() {
  poll 100 eval '! kill -0 "$viewer_pid" 2>/dev/null' || fail "$1 did not end curvex"
  wait "$viewer_pid"
  local status=$?
  viewer_pid=''
  [ "$status" -eq 0 ] || fail "curvex ended with status $status after $1"
}
start_viewer

find_window() { window=$(xdotool search --name '^curvex$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
poll 100 find_window || fail "no window titled curvex"
poll 50 test -s "$work/frame.png" || fail "CURVEX_PNG was not written"

# The first screenshots may come before the window has been painted.
shot_matches() {
  xwd -id "$window" -silent >"$work/shot.xwd" 2>/dev/null &&
    "$frame_compare" "$work/shot.xwd" "$work/frame.png" >"$work/compare" 2>&1
}
poll 50 shot_matches || fail "the window does not show the PNG: $(cat "$work/compare")"
grep -q 'at scale 2' "$work/compare" || fail "expected scale 2: $(cat "$work/compare")"
# And the PNG begins with the screen's frame of the golden table.
"$frame_compare" --left "$work/frame.png" "$(dirname "$table")/golden.png" >/dev/null ||
  fail "the PNG does not begin with golden.png"

timeout 5 xdotool windowfocus --sync "$window" || fail "cannot focus the window"
timeout 5 xdotool key Return || fail "xdotool key failed"
expect_ended Return
[ ! -s "$work/out" ] || fail "a window run printed to the terminal"

# Esc in the window ends it too.
rm -f "$work/frame.png"
start_viewer
poll 100 find_window || fail "no window for the Esc run"
poll 50 test -s "$work/frame.png" || fail "CURVEX_PNG was not written for the Esc run"
timeout 5 xdotool windowfocus --sync "$window" || fail "cannot focus the window"
timeout 5 xdotool key Escape || fail "xdotool key failed"
expect_ended Esc

# S in the window saves the chart as PNG, SVG and CSV into the working
# directory and says so in the window's title; the viewer stays.
rm -f "$work/frame.png" "$work"/curvex.*
start_viewer
poll 100 find_window || fail "no window for the S run"
poll 50 test -s "$work/frame.png" || fail "CURVEX_PNG was not written for the S run"
timeout 5 xdotool windowfocus --sync "$window" || fail "cannot focus the window"
timeout 5 xdotool key s || fail "xdotool key failed"
told() { xdotool getwindowname "$window" 2>/dev/null | grep -qF "curvex - Сохранено в рабочий каталог: curvex.png, curvex.svg, curvex.csv"; }
poll 50 told || fail "the title does not tell the saving: $(xdotool getwindowname "$window")"
cmp -s "$work/curvex.png" "$work/frame.png" || fail "the saved PNG is not the frame"
grep -q '<svg ' "$work/curvex.svg" || fail "no SVG saved"
[ "$(wc -l <"$work/curvex.csv")" -gt 2 ] || fail "no CSV saved"
kill -0 "$viewer_pid" 2>/dev/null || fail "S ended the viewer"
timeout 5 xdotool key Return || fail "xdotool key failed"
expect_ended "Return after S"

# Closing the window ends the viewer as well.
rm -f "$work/frame.png"
start_viewer
poll 100 find_window || fail "no window the second time"
poll 50 test -s "$work/frame.png" || fail "CURVEX_PNG was not written again"
"$close_window" "$window" || fail "cannot ask the window to close"
expect_ended "closing the window"

# A signal ends the windowed viewer as it ends any program, at once and with
# the signal's status: it is not turned into a quit event that would wait
# for the window system's next event.
rm -f "$work/frame.png"
start_viewer
poll 100 find_window || fail "no window for the SIGTERM run"
poll 50 test -s "$work/frame.png" || fail "CURVEX_PNG was not written for the SIGTERM run"
kill -TERM "$viewer_pid"
poll 50 eval '! kill -0 "$viewer_pid" 2>/dev/null' || fail "SIGTERM did not end curvex"
wait "$viewer_pid"
status=$?
viewer_pid=''
[ "$status" -eq 143 ] || fail "curvex ended with status $status after SIGTERM"

# An unusable table: the message on the terminal, no window, Enter ends it.
: >"$work/lodex1.tab"
rm -f "$work/out"
mkfifo "$work/keys"
(cd "$work" && exec "$curvex" <"$work/keys" >"$work/out" 2>&1) &
viewer_pid=$!
exec 4>"$work/keys"
poll 50 grep -q 'Количество точек графиков =0' "$work/out" ||
  fail "no message for an empty table"
sleep 0.5
find_window && fail "a window opened for an unusable table"
echo >&4
exec 4>&-
expect_ended "Enter after the message"
echo PASS
