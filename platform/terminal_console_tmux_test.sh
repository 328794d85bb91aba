#!/usr/bin/env bash
# Runs terminal_console_demo in a real terminal (a private tmux server,
# 80 x 25) and checks what the terminal shows: the painted screen with its
# Cyrillic, box drawing and colours (also as an 8-colour terminal shows
# them), the DOS codes of every key the screens read, line input with
# typed Cyrillic, the hand-over to a child on the program's own screen, the too-small notice, and a
# terminal given back in its old state after a normal end, SIGTERM and
# Ctrl-C, and an end when the terminal goes away under a nohup. Exit 77 means tmux is missing (the test is skipped).
set -u
demo=$1
command -v tmux >/dev/null || exit 77

dir=$(mktemp -d)
sock="lodex-console-$$"
scratch=$dir
wait_tenths=50
# shellcheck source=../tests/lib/tmux.sh
source "$(dirname "$0")/../tests/lib/tmux.sh"

# Text colour and background (SGR numbers) of each character of a captured
# row, as "fg/bg" words, "1:fg/bg" when the character is bold.
cell_colors() {
  t capture-pane -p -e -t "$1" | sed -n "$2p" | awk '
    { s = $0; fg = 39; bg = 49; bold = ""; out = "";
      while (length(s) > 0) {
        if (substr(s, 1, 2) == "\033[") {
          e = index(s, "m"); n = split(substr(s, 3, e - 3), c, ";");
          for (i = 1; i <= n; i++) {
            if (c[i] >= 30 && c[i] <= 39 || c[i] >= 90 && c[i] <= 97) fg = c[i];
            else if (c[i] >= 40 && c[i] <= 49) bg = c[i];
            else if (c[i] == 1) bold = "1:";
            else if (c[i] == 22) bold = "";
            else if (c[i] == 0) { fg = 39; bg = 49; bold = "" }
          }
          s = substr(s, e + 1);
        } else {
          out = out bold fg "/" bg " "
          s = substr(s, 1 + length(substr(s, 1, 1)))
        }
      }
      print out }'
}

# Starts the demo in a new window, between two snapshots of the terminal's
# settings, and leaves its pane running a shell that reports the exit.
start() {
  local name=$1 term=${2:-}
  t new-window -d -n "$name" -e LANG=C.UTF-8 ${term:+-e TERM=$term} \
    "trap : INT; stty -g > $dir/$name.before; $demo $dir/$name.pid; echo exit=\$?;"\
" stty -g > $dir/$name.after; sleep 60"
  wait_for "$name" "rows 25" || return 1
}

t new-session -d -s main -x 80 -y 25 -n idle "sleep 120"

# --- The painted screen, the keys, line input, hand-over, modes, the end.
start run
expect_line run 1 "╔══ ЛОДЕКС ══╗"
expect_line run 2 "Привет, мир"
expect_line run 3 "0123456789ABCDEF"
first=$(t capture-pane -p -e -t run | sed -n 1p)
case "$first" in
  $'\e[97m\e[44m╔'* | $'\e[44m\e[97m╔'*) ;;
  *) fail "row 1 is not white on blue: $(printf %q "$first")" ;;
esac
second=$(t capture-pane -p -e -t run | sed -n 2p)
case "$second" in
  $'\e[93m\e[41mП'* | $'\e[41m\e[93mП'*) ;;
  *) fail "row 2 is not yellow on red: $(printf %q "$second")" ;;
esac
want="30/47 34/40 32/40 36/40 31/40 35/40 33/40 37/40 90/40 94/40 92/40"
want="$want 96/40 91/40 95/40 93/40 97/40 "
got=$(cell_colors run 3)
[ "${got:0:${#want}}" = "$want" ] || fail "the 16 colours: want '$want', got '$got'"

t send-keys -t run Up Down Left Right F1 F2 F10 Enter
sleep 0.2
t send-keys -t run Escape   # alone, so it cannot join the next key
sleep 0.2
t send-keys -t run BSpace
wait_for run "13 27 8" &&
  expect_line run 5 "keys: 0 72 0 80 0 75 0 77 0 59 0 60 0 68 13 27 8"

t send-keys -t run l
t send-keys -t run -l "zz"
sleep 0.2
t send-keys -t run Escape
sleep 0.2
t send-keys -t run -l "абвx"
t send-keys -t run BSpace
t send-keys -t run -l "y"
t send-keys -t run Enter
wait_for run "bytes: " && {
  expect_line run 11 "line: абвy"
  expect_line run 12 "bytes: A0 A1 A2 79"
}

# The child writes on the screen the program showed, from its bottom row,
# and the program repaints that screen when it has the terminal back.
t send-keys -t run s
wait_for run "child at work"
[ "$(t display -p -t run '#{alternate_on}')" = 1 ] ||
  fail "the child does not write on the program's screen"
# Its line went in at the bottom and moved the screen up by one.
expect_line run 1 "Привет, мир"
expect_line run 24 "child at work"
t send-keys -t run Enter
for _ in $(seq 50); do
  screen run | grep -qF "child at work" || break
  sleep 0.1
done
screen run | grep -qF "child at work" && fail "the screen was not repainted"
wait_for run "rows 25"
[ "$(t display -p -t run '#{alternate_on}')" = 1 ] ||
  fail "the screen was not taken back after the hand-over"
expect_line run 1 "╔══ ЛОДЕКС ══╗"

# A wait for a key in between, as the engine's after its message: the
# arrow that ends it reaches the program whole, as do Enter and the
# keypad's Enter (ESC O M in the keypad mode the program asks for).
for key in Down Enter KPEnter; do
  t send-keys -t run w
  wait_for run "waiting for a key" || break
  t send-keys -t run "$key"
  case $key in
    Down) want="keys: 0 80" ;;
    *) want="keys: 13" ;;
  esac
  # Row 5 already holds "keys: 13" and the 'w' after it before the key is
  # read, so the row as a whole is awaited.
  wait_line run 5 "$want"
done

# 43 rows do not fit 25: a centred notice until the window is enlarged.
t send-keys -t run m
wait_for run "Увеличьте окно до 80 x 43"
expect_line run 13 "               Увеличьте окно до 80 x 43 или нажмите Esc (назад)"
t resize-window -t run -x 80 -y 43
wait_for run "rows 43"
expect_line run 43 "rows 43"
# The normal mode takes the rows the terminal has: 43 now, and once the
# window is made smaller again it still fits, without the notice.
t send-keys -t run m
wait_line run 43 "rows 43"
t resize-window -t run -x 80 -y 25
wait_for run "ЛОДЕКС"
screen run | grep -qF "Увеличьте" && fail "the normal mode asked for more rows"

t send-keys -t run x
expect_restored run 0
screen run | grep -qF "До свидания" || fail "the farewell is not shown"

# --- Every key the screens read, as this terminal and an 8-colour one
# (TERM=screen, where a bright colour is the plain one in bold) send them:
# the report viewer's pages, first and last page, line start and end, F3, the
# editor's Space, the keys of the line editor, and g and G.
send_all_keys() {
  t send-keys -t "$1" PPage NPage Home End C-Home C-End IC DC Space g G F3
  wait_line "$1" 5 "keys: 0 73 0 81 0 71 0 79 0 119 0 117 0 82 0 83 32 103 71 0 61"
}
start keys
send_all_keys keys
t send-keys -t keys x
expect_restored keys 0

start screen8 screen
want="30/47 34/40 32/40 36/40 31/40 35/40 33/40 37/40 1:30/40 1:34/40"
want="$want 1:32/40 1:36/40 1:31/40 1:35/40 1:33/40 1:37/40 "
got=$(cell_colors screen8 3)
[ "${got:0:${#want}}" = "$want" ] ||
  fail "the 16 colours on 8: want '$want', got '$got'"
want="1:33/41 1:33/41 "
got=$(cell_colors screen8 2)
[ "${got:0:${#want}}" = "$want" ] ||
  fail "yellow on red on 8: want '$want', got '$got'"
send_all_keys screen8
t send-keys -t screen8 x
expect_restored screen8 0

# --- Killed by SIGTERM: the terminal is given back all the same.
start term
for _ in $(seq 20); do [ -s "$dir/term.pid" ] && break; sleep 0.1; done
kill -TERM "$(cat "$dir/term.pid")"
expect_restored term 143

# --- Ctrl-C.
start intr
t send-keys -t intr C-c
expect_restored intr 130

# --- The terminal vanishes while SIGHUP is ignored (nohup): with nothing
# left to read keys from, the program ends instead of spinning on a dead
# terminal.
t new-window -d -n gone -e LANG=C.UTF-8 "trap '' HUP; exec $demo $dir/gone.pid"
for _ in $(seq 50); do [ -s "$dir/gone.pid" ] && break; sleep 0.1; done
gone_pid=$(cat "$dir/gone.pid" 2>/dev/null)
t kill-window -t gone
if [ -n "$gone_pid" ]; then
  for _ in $(seq 30); do kill -0 "$gone_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$gone_pid" 2>/dev/null; then
    fail "still running after its terminal went away"
    kill -KILL "$gone_pid"
  fi
else
  fail "the demo never wrote its pid"
fi

[ "$failures" = 0 ] && echo "terminal console: all checks passed"
exit $((failures > 0))
