#!/usr/bin/env bash
# Drives the data entries of the real lodex in a real terminal of 80 x 43 (a
# private tmux server), with the real lodex1, in temporary working
# directories holding the shipped data. One case a run:
#   scheme_edit     F1 on the main menu and in the editor and back; a
#                   coefficient typed anew in the editor with a decimal
#                   comma, F2, then the analysis and the own viewer on its
#                   report
#   equation_entry  an order-2 task typed in, then the analysis and the
#                   report with its motion formulas
#   entry_escape    Esc from the editor after typing and from the equation
#                   entry (at its first prompt and at a value prompt)
#                   leaves lodex.dat and lodex.par byte for byte; reopened,
#                   the editor shows the file's values
#   editor_size     the editor on a terminal of 25 rows asks for 43, and
#                   shows itself once the terminal has them
# Exit 77 means tmux is missing (the test is skipped).
set -u
lodex=$1 lodex1=$2 curvex=$3 data=$4 case=$5
command -v tmux >/dev/null || exit 77

root=$(mktemp -d)
sock="lodex-entry-$case-$$"
scratch=$root
# shellcheck source=../lib/tmux.sh
source "$(dirname "$0")/../lib/tmux.sh"
# shellcheck source=../lib/shell.sh
source "$(dirname "$0")/../lib/shell.sh"

wait_entry_menu() { wait_for "$1" "ВЫБОР СПОСОБА ВВОДА ДАННЫХ"; }
wait_editor() { wait_for "$1" "<F2>  - Выход с записью"; }
# The equation entry waits at its order prompt.
wait_order() { wait_for "$1" "ПОРЯДОК СИСТЕМЫ - N"; }

# F1 on pane $1: the help titled $2 naming $3; then the key $4 gives the
# screen back as it was, once the wait $5 sees it again.
help_round_trip() {
  local pane=$1 title=$2 names=$3 key=$4 back=$5 before
  before=$(screen "$pane")
  t send-keys -t "$pane" F1
  wait_for "$pane" "$title: клавиши" || return 1
  screen "$pane" | grep -qF "$names" ||
    fail "$title: the help does not name '$names'"
  t send-keys -t "$pane" "$key"
  "$back" "$pane" || return 1
  [ "$(screen "$pane")" = "$before" ] || fail "$title: the screen came back changed"
}

# Types a line of text and Enter.
type_line() { t send-keys -t "$1" -l -- "$2"; t send-keys -t "$1" Enter; }

# Line n of a CP866 working file in UTF-8, without its CR.
file_line() { iconv -f CP866 -t UTF-8 "$1" | tr -d '\r' | sed -n "$2p"; }
lines_of() { tr -cd '\n' < "$1" | wc -c; }
# Compares columns from..to of a pane's row.
expect_cells() {
  local pane=$1 n=$2 from=$3 to=$4 want=$5 got
  got=$(line "$pane" "$n" | cut -c"$from-$to")
  [ "$got" = "$want" ] ||
    fail "row $n, columns $from-$to of $pane: want '$want', got '$got'"
}

# The analysis from the main menu (its first item highlighted): the engine's
# counter 2 in lodex.mot, the report rewritten, the menu back.
analyse() {
  local pane=$1 dir=$2
  rm -f "$dir/lodex.mot"
  t send-keys -t "$pane" Down Enter
  wait_analysed "$dir" ||
    { fail "$pane: the engine did not complete the analysis"; return 1; }
  wait_menu "$pane"
  grep -q "old report" "$dir/lodex.ans" && fail "$pane: report not rewritten"
  return 0
}

# The own viewer from the main menu (the analysis item highlighted) shows the
# report's first lines; Esc goes back, the exit item ends the shell.
view_and_leave() {
  local pane=$1 dir=$2
  t send-keys -t "$pane" Down Enter
  wait_for "$pane" "ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS" || return 1
  want=$(file_line "$dir/lodex.ans" 2 | cut -c1-73 | sed 's/ *$//')
  got=$(line "$pane" 5 | cut -c5-77 | sed 's/ *$//')
  [ "$got" = "$want" ] || fail "$pane: report line 2: want '$want', got '$got'"
  t send-keys -t "$pane" Escape
  wait_menu "$pane"
  t send-keys -t "$pane" Down Down Enter
  expect_restored "$pane" 0
}

t new-session -d -s main -x 80 -y 43 -n idle "sleep 300"

case $case in
scheme_edit)
  dir=$(workdir scheme)
  run se "$dir" "./lodex"
  wait_menu se || exit 1
  # F1 shows the main menu's keys; Esc gives the menu back as it was.
  help_round_trip se "Главное меню" "ГРАФИКИ - выбор и показ графиков" \
    Escape wait_menu || exit 1
  # The entry-mode menu opens on the structural scheme.
  t send-keys -t se Enter
  wait_entry_menu se || exit 1
  t send-keys -t se Enter
  wait_editor se || exit 1
  expect_cells se 4 5 38 "       k3   =         2.0000000000"
  # F1 in the editor: its keys, then any key gives the editor back.
  help_round_trip se "Редактор структурной схемы" \
    "выход с записью: задача и параметры" x wait_editor || exit 1
  # k3 = 2 becomes 3.5, typed with a decimal comma: row mode, two rows
  # down, Enter, the value.
  t send-keys -t se Enter Down Down
  wait_for se "Коэффициент усиления электронного усилителя" || exit 1
  t send-keys -t se Enter
  wait_for se "Enter - записать   Esc - оставить 2   допустимо: k3 >= 0" ||
    exit 1
  type_line se "3,5"
  wait_for se "3.5000000000" || exit 1
  t send-keys -t se Escape
  wait_for se "<F2>  - Выход с записью" || exit 1
  t send-keys -t se F2
  wait_entry_menu se || exit 1
  [ "$(file_line "$dir/lodex.par" 3)" = " 3.50000000000000E+0000" ] ||
    fail "lodex.par holds k3 = '$(file_line "$dir/lodex.par" 3)'"
  [ "$(lines_of "$dir/lodex.dat")" = 78 ] || fail "lodex.dat is not 78 lines"
  [ "$(file_line "$dir/lodex.dat" 78)" = "Making Hello8" ] ||
    fail "lodex.dat ends with '$(file_line "$dir/lodex.dat" 78)'"
  cmp -s "$dir/lodex.dat" "$data/lodex.dat" && fail "lodex.dat unchanged"
  # The entry-mode menu opens on the scheme item; the exit is one down.
  t send-keys -t se Down Enter
  wait_menu se || exit 1
  analyse se "$dir" || exit 1
  # The report holds the edited task: A[2,1] = -G1 k2 k3 k14 as written.
  a21=$(file_line "$dir/lodex.dat" 10)
  grep -aF "A [2,1] = $a21" <(iconv -f CP866 -t UTF-8 "$dir/lodex.ans") >/dev/null ||
    fail "the report does not show A[2,1] = $a21"
  iconv -f CP866 -t UTF-8 "$dir/lodex.ans" | grep -q "ПОЛНОЕ ДВИЖЕНИЕ" ||
    fail "the report has no motion section"
  view_and_leave se "$dir"
  ;;

equation_entry)
  dir=$(workdir equations)
  run eq "$dir" "./lodex"
  wait_menu eq || exit 1
  t send-keys -t eq Enter
  wait_entry_menu eq || exit 1
  t send-keys -t eq Up Enter
  wait_order eq || exit 1
  # The first key wakes the prompt and is not shown; x'' + 3x' + 2x = 0.
  t send-keys -t eq -l "x"
  type_line eq "2"
  wait_for eq "a[1,1]=" || exit 1
  for v in 0 1 -2 -3; do type_line eq "$v"; done
  wait_for eq "время начальное   t_0=" || exit 1
  for v in 0 1 2 3; do type_line eq "$v"; done
  wait_for eq "х[1]=" || exit 1
  type_line eq "1"
  type_line eq "0"
  wait_entry_menu eq || exit 1
  want=$(printf '%s\r\n' 2 " 0.00000000000000E+0000" " 1.00000000000000E+0000" \
    "-2.00000000000000E+0000" "-3.00000000000000E+0000" \
    " 1.00000000000000E+0000" " 0.00000000000000E+0000" \
    " 0.00000000000000E+0000" " 1.00000000000000E+0000" \
    " 2.00000000000000E+0000" " 3.00000000000000E+0000" "Making Wellcome")
  [ "$(cat "$dir/lodex.dat")" = "$want" ] || {
    fail "lodex.dat is not the typed task:"
    cat -A "$dir/lodex.dat" >&2
  }
  t send-keys -t eq Down Enter
  wait_menu eq || exit 1
  analyse eq "$dir" || exit 1
  iconv -f CP866 -t UTF-8 "$dir/lodex.ans" | tr -d '\r' |
    grep -qF "X [1]= 2.0000*EXP(-1.0000*(t-0.0000)) -1.0000*EXP(-2.0000*(t-0.0000))" ||
    fail "the report's motion is not x1 = 2 exp(-t) - exp(-2t)"
  view_and_leave eq "$dir"
  ;;

entry_escape)
  dir=$(workdir escape)
  run es "$dir" "./lodex"
  wait_menu es || exit 1
  t send-keys -t es Enter
  wait_entry_menu es || exit 1
  # The editor: k1 typed anew as 9, then Esc in row mode and in table mode.
  t send-keys -t es Enter
  wait_editor es || exit 1
  t send-keys -t es Enter Enter
  type_line es "9"
  wait_for es "9.0000000000" || exit 1
  t send-keys -t es Escape
  wait_for es "<F2>  - Выход с записью" || exit 1
  t send-keys -t es Escape
  wait_entry_menu es || exit 1
  cmp -s "$dir/lodex.dat" "$data/lodex.dat" || fail "editor Esc: lodex.dat changed"
  cmp -s "$dir/lodex.par" "$data/lodex.par" || fail "editor Esc: lodex.par changed"
  # Reopened, the editor shows the file's k1 again.
  t send-keys -t es Enter
  wait_editor es || exit 1
  expect_cells es 2 5 38 "       k1   =         1.0000000000"
  t send-keys -t es Escape
  wait_entry_menu es || exit 1
  # The equation entry: Esc at its first prompt ...
  t send-keys -t es Up Enter
  wait_order es || exit 1
  t send-keys -t es Escape
  wait_entry_menu es || exit 1
  # ... and Esc on an empty line at a[1,2], after N and a[1,1].
  t send-keys -t es Up Enter
  wait_order es || exit 1
  t send-keys -t es -l "x"
  type_line es "2 5"
  wait_for es "a[1,2]=" || exit 1
  t send-keys -t es Escape
  wait_entry_menu es || exit 1
  cmp -s "$dir/lodex.dat" "$data/lodex.dat" || fail "entry Esc: lodex.dat changed"
  cmp -s "$dir/lodex.par" "$data/lodex.par" || fail "entry Esc: lodex.par changed"
  t send-keys -t es Down Enter
  wait_menu es || exit 1
  t send-keys -t es Up Enter
  expect_restored es 0
  ;;

editor_size)
  dir=$(workdir size)
  t new-session -d -s small -x 80 -y 25 -n idle "sleep 300"
  t new-window -d -t small: -n sz -c "$dir" -e LANG=C.UTF-8 \
    -e PATH=/usr/bin:/bin "stty -g > $root/sz.before; ./lodex;"\
" echo exit=\$?; stty -g > $root/sz.after; sleep 120"
  wait_menu sz || exit 1
  t send-keys -t sz Enter
  wait_entry_menu sz || exit 1
  t send-keys -t sz Enter
  wait_for sz "Увеличьте окно до 80 x 43" || exit 1
  t resize-window -t sz -x 80 -y 43
  wait_editor sz || exit 1
  t send-keys -t sz Escape
  wait_entry_menu sz || exit 1
  t send-keys -t sz Down Enter
  wait_menu sz || exit 1
  t send-keys -t sz Up Enter
  expect_restored sz 0
  ;;

*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac

[ "$failures" = 0 ] && echo "entry $case: all checks passed"
exit $((failures > 0))
