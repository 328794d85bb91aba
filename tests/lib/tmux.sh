# Helpers for the tests that drive a program in a real terminal: a private
# tmux server per test run, and checks on what its panes show. Source it
# after setting `sock` (the server's name) and `scratch` (a directory that
# is removed at the end). Counts failures in `failures`.

t() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { t kill-server 2>/dev/null; rm -rf "$scratch"; }
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
screen() { t capture-pane -p -t "$1"; }
line() { screen "$1" | sed -n "$2p"; }

# Waits up to `wait_tenths` tenths of a second (default 100) for a text to
# appear on the pane.
wait_for() {
  local pane=$1 text=$2
  for _ in $(seq "${wait_tenths:-100}"); do
    screen "$pane" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "pane $pane never showed '$text'; it shows:"
  screen "$pane" >&2
  return 1
}

# Waits (as wait_for) until one row of the pane is exactly a text, trailing
# blanks aside: for a check whose text also stands on the screen before the
# program has acted on a key.
wait_line() {
  local pane=$1 n=$2 want=$3
  for _ in $(seq "${wait_tenths:-100}"); do
    [ "$(line "$pane" "$n" | sed 's/ *$//')" = "$want" ] && return 0
    sleep 0.1
  done
  fail "line $n of pane $pane never became '$want'; it is '$(line "$pane" "$n")'"
  return 1
}

# Compares one row of the pane, trailing blanks aside.
expect_line() {
  local pane=$1 n=$2 want=$3 got
  got=$(line "$pane" "$n" | sed 's/ *$//')
  [ "$got" = "$want" ] || fail "line $n of pane $pane: want '$want', got '$got'"
}

# Waits for the line "exit=<code>" that the test's window prints when its
# program has ended, then checks that the terminal was given back as it was:
# the stty settings kept in $scratch/<name>.before and .after agree, the
# alternate screen is off and the cursor is visible.
expect_restored() {
  local name=$1 code=$2
  wait_for "$name" "exit=$code" || return 1
  for _ in $(seq 20); do [ -s "$scratch/$name.after" ] && break; sleep 0.1; done
  cmp -s "$scratch/$name.before" "$scratch/$name.after" ||
    fail "$name: terminal settings differ after the end"
  [ "$(t display -p -t "$name" '#{alternate_on}')" = 0 ] ||
    fail "$name: still on the alternate screen"
  [ "$(t display -p -t "$name" '#{cursor_flag}')" = 1 ] ||
    fail "$name: cursor left hidden"
}
