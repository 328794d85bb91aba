#!/usr/bin/env bash
# Drives the data entries of the real lodex in a real terminal (a private
# tmux server, 80 x 43 unless a case says otherwise), with the real lodex1,
# in temporary working directories holding the shipped data. One case a run:
#   scheme_edit     F1 on the main menu and in the editor and back; a
#                   coefficient typed anew in the editor with a decimal
#                   comma, F2, then the analysis and the own viewer on its
#                   report
#   equation_entry  an order-2 task typed in, N from its first key, several
#                   values on a line, one changed after Up, then the
#                   analysis and the report with its motion formulas
#   entry_escape    Esc from the editor after typing (it asks first) and
#                   from the equation entry (at its first prompt, and after
#                   a value, where it asks) leaves lodex.dat and lodex.par
#                   byte for byte; reopened, the editor shows the file's
#                   values
#   editor_size     the editor on a terminal of 25 rows says it needs 43,
#                   and opens by itself once the terminal has them
#   screen_sizes    at 80 x 24 the editor's notice goes back with Esc and
#                   the equation entry works, its matrix in view, the
#                   phases told at t_r; at 120 x 50 the editor opens and
#                   the entry shows the whole of an order-6 matrix
#   overwrite_guard F2 in the editor over a task typed as equations asks:
#                   Esc keeps the task, F2 again replaces it
#   ctrl_c          Ctrl-C asks in the editor with a changed value and in
#                   the equation entry after a value (a second one ends
#                   lodex with 130, the files as they were); with nothing
#                   typed it ends lodex at once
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
# Chooses item $2 of the entry menu on pane $1 (0 the equations, 1 the
# scheme, 2 back), wherever it opened: the last row tells the highlighted
# item by its help.
entry_help=(" Решение системы линейных" " Анализ структурной схемы"
  " Назад в головное меню")
choose_entry() {
  local pane=$1 want=$2 cur=-1 i
  wait_entry_menu "$pane" || return 1
  for _ in $(seq 100); do
    for i in 0 1 2; do
      screen "$pane" | grep -qF -- "${entry_help[$i]}" && { cur=$i; break 2; }
    done
    sleep 0.1
  done
  [ "$cur" -ge 0 ] || { fail "$pane: no entry item highlighted"; return 1; }
  for _ in $(seq $(((want - cur + 3) % 3))); do t send-keys -t "$pane" Down; done
  wait_for "$pane" "${entry_help[$want]}" || return 1
  t send-keys -t "$pane" Enter
}
wait_editor() { wait_for "$1" "<F2>  - Выход с записью"; }
# The equation entry waits at its order prompt.
wait_order() { wait_for "$1" "ПОРЯДОК СИСТЕМЫ - N"; }
# The questions of the entries.
leave_question="Выйти без записи? Набранное пропадет."
unsaved_question="Изменения не записаны. Esc - выйти без записи"
interrupt_question="Ctrl-C еще раз - выход из программы без записи"
size_notice="Редактору структурной схемы нужно окно не меньше 80 x 43"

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
  # The entry-mode menu opens on the structural scheme, the shipped task.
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
  choose_entry se 2 || exit 1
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
  choose_entry eq 0 || exit 1
  wait_order eq || exit 1
  # x'' + 3x' + 2x = 0. The first key is the first of N; the matrix on one
  # line fills a[1,1] to a[2,2], the last of them mistyped as -4.
  type_line eq "2"
  wait_for eq "a[1,1]=" || exit 1
  type_line eq "0 1 -2 -4"
  wait_for eq "время начальное   t_0=" || exit 1
  expect_cells eq 8 5 12 "a[1,2]=1"
  expect_cells eq 10 5 13 "a[2,2]=-4"
  wait_for eq "t_0 - начало: движение из X(t0)" || exit 1
  # Up goes back to a[2,2] and offers -4 for editing.
  t send-keys -t eq Up
  wait_line eq 24 "" || exit 1  # a matrix value has no hint
  t send-keys -t eq BSpace
  type_line eq "3"
  wait_for eq "a[2,2]=-3" || exit 1
  # t_0 asked again; the times and X(t0) on two lines.
  type_line eq "0 1 2 3"
  wait_for eq "х[1]=" || exit 1
  type_line eq "1 0"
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
  # Opened on the equations now; Esc goes back.
  wait_for eq "${entry_help[0]}" || exit 1
  t send-keys -t eq Escape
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
  # The editor: k1 typed anew as 9, then Esc in row mode and in table mode,
  # which asks first; Esc again leaves.
  choose_entry es 1 || exit 1
  wait_editor es || exit 1
  t send-keys -t es Enter Enter
  type_line es "9"
  wait_for es "9.0000000000" || exit 1
  t send-keys -t es Escape
  wait_for es "<F2>  - Выход с записью" || exit 1
  t send-keys -t es Escape
  wait_for es "$unsaved_question" || exit 1
  t send-keys -t es Escape
  wait_entry_menu es || exit 1
  cmp -s "$dir/lodex.dat" "$data/lodex.dat" || fail "editor Esc: lodex.dat changed"
  cmp -s "$dir/lodex.par" "$data/lodex.par" || fail "editor Esc: lodex.par changed"
  # Reopened, the editor shows the file's k1 again, and with nothing
  # changed Esc leaves at once.
  choose_entry es 1 || exit 1
  wait_editor es || exit 1
  expect_cells es 2 5 38 "       k1   =         1.0000000000"
  t send-keys -t es Escape
  wait_entry_menu es || exit 1
  # The equation entry: Esc at its first prompt ...
  choose_entry es 0 || exit 1
  wait_order es || exit 1
  t send-keys -t es Escape
  wait_entry_menu es || exit 1
  # ... and Esc on an empty line at a[1,2], after N and a[1,1]: it asks,
  # another key goes on, Esc again leaves.
  choose_entry es 0 || exit 1
  wait_order es || exit 1
  type_line es "2 5"
  wait_for es "a[1,2]=" || exit 1
  t send-keys -t es Escape
  wait_for es "$leave_question" || exit 1
  t send-keys -t es x
  wait_line es 24 "" || exit 1
  t send-keys -t es Escape
  wait_for es "$leave_question" || exit 1
  t send-keys -t es Escape
  wait_entry_menu es || exit 1
  cmp -s "$dir/lodex.dat" "$data/lodex.dat" || fail "entry Esc: lodex.dat changed"
  cmp -s "$dir/lodex.par" "$data/lodex.par" || fail "entry Esc: lodex.par changed"
  t send-keys -t es Escape
  wait_menu es || exit 1
  t send-keys -t es Up Enter
  expect_restored es 0
  ;;

editor_size)
  dir=$(workdir size)
  run_sized small 80 25 "$dir" ./lodex
  sz=small:w
  wait_menu "$sz" || exit 1
  t send-keys -t "$sz" Enter
  choose_entry "$sz" 1 || exit 1
  wait_for "$sz" "$size_notice" || exit 1
  wait_for "$sz" "а в этом окне 80 x 25" || exit 1
  t resize-window -t "$sz" -x 80 -y 43
  wait_editor "$sz" || exit 1
  t send-keys -t "$sz" Escape
  wait_entry_menu "$sz" || exit 1
  t send-keys -t "$sz" Escape
  wait_menu "$sz" || exit 1
  t send-keys -t "$sz" Up Enter
  expect_restored "$sz" 0
  ;;

screen_sizes)
  for size in 24 50; do
    cols=$([ "$size" = 24 ] && echo 80 || echo 120)
    dir=$(workdir "size$size")
    w="s$size:w"
    run_sized "s$size" "$cols" "$size" "$dir" ./lodex
    wait_menu "$w" || { fail "$size rows: no menu"; continue; }
    t send-keys -t "$w" Enter
    choose_entry "$w" 1 || continue
    if [ "$size" = 24 ]; then
      # Too few rows for the editor: it says so, and Esc goes back.
      wait_for "$w" "$size_notice" || continue
      wait_for "$w" "Esc - назад к выбору способа ввода" || continue
      t send-keys -t "$w" Escape
    else
      wait_editor "$w" || continue
      t send-keys -t "$w" Escape
    fi
    choose_entry "$w" 0 || continue
    wait_order "$w" || continue
    # The keys on the last row; order 6 and 35 values of A, one a line.
    wait_line "$w" "$size" \
      "Enter - дальше  Вверх - назад  Esc на пустой строке - выход  F1 - клавиши" ||
      continue
    type_line "$w" "6"
    for k in $(seq 35); do type_line "$w" "$k"; done
    wait_for "$w" "a[6,5]=35" || continue
    if [ "$size" = 24 ]; then
      # 16 rows of A: a[6,6] asked on row 22, a[4,3] on the area's top.
      wait_line "$w" 22 "    a[6,6]=" || continue
      expect_cells "$w" 7 5 13 "a[4,3]=21"
    else
      expect_cells "$w" 7 5 12 "a[1,1]=1"
      expect_cells "$w" 42 5 11 "a[6,6]="
    fi
    # At t_r the row above the keys says what it does in the graphs.
    type_line "$w" "36 0"
    wait_for "$w" "В ГРАФИКАХ в момент t_r x_N меняет знак: x_N := -x_N" ||
      continue
    line "$w" $((size - 1)) | grep -qF "x_N := -x_N" ||
      fail "$size rows: the t_r hint is not on row $((size - 1))"
    t send-keys -t "$w" Escape
    wait_for "$w" "$leave_question" || continue
    t send-keys -t "$w" Escape
    wait_entry_menu "$w" || continue
    cmp -s "$dir/lodex.dat" "$data/lodex.dat" || fail "$size rows: lodex.dat changed"
    t send-keys -t "$w" Escape
    wait_menu "$w" || continue
    t send-keys -t "$w" Escape
    wait_for "$w" "Выход в операционную систему" || continue
    t send-keys -t "$w" Escape
    expect_restored "$w" 0
  done
  ;;

overwrite_guard)
  dir=$(workdir guard)
  run og "$dir" "./lodex"
  wait_menu og || exit 1
  t send-keys -t og Enter
  choose_entry og 0 || exit 1
  wait_order og || exit 1
  type_line og "2 0 1 -2 -3 0 1 2 3 1 0"
  wait_entry_menu og || exit 1
  cp "$dir/lodex.dat" "$root/equations.dat"
  grep -q "Making Wellcome" "$dir/lodex.dat" || fail "no equation task written"
  # F2 in the editor asks before it replaces the equations; Esc keeps them
  # and the editor stays.
  choose_entry og 1 || exit 1
  wait_editor og || exit 1
  t send-keys -t og F2
  wait_for og "В lodex.dat задача уравнениями. F2 - заменить ее задачей схемы, Esc - нет" ||
    exit 1
  t send-keys -t og Escape
  wait_line og 22 "" || exit 1
  cmp -s "$dir/lodex.dat" "$root/equations.dat" || fail "Esc: lodex.dat changed"
  # F2 and F2 again replace them.
  t send-keys -t og F2
  wait_for og "F2 - заменить ее задачей схемы" || exit 1
  t send-keys -t og F2
  wait_entry_menu og || exit 1
  [ "$(file_line "$dir/lodex.dat" 78)" = "Making Hello8" ] ||
    fail "F2 F2: lodex.dat ends with '$(file_line "$dir/lodex.dat" 78)'"
  t send-keys -t og Escape
  wait_menu og || exit 1
  t send-keys -t og Up Enter
  expect_restored og 0
  ;;

ctrl_c)
  # The window's shell outlives a Ctrl-C to report lodex's status.
  # The editor with k1 changed: Ctrl-C asks, another key goes on, and a
  # second Ctrl-C ends lodex; nothing is written.
  dir=$(workdir interrupt)
  run ce "$dir" "trap : INT; ./lodex"
  wait_menu ce || exit 1
  t send-keys -t ce Enter
  choose_entry ce 1 || exit 1
  wait_editor ce || exit 1
  t send-keys -t ce Enter Enter
  type_line ce "9"
  wait_for ce "9.0000000000" || exit 1
  t send-keys -t ce C-c
  wait_for ce "$interrupt_question" || exit 1
  t send-keys -t ce x
  wait_line ce 22 "" || exit 1
  t send-keys -t ce C-c
  wait_for ce "$interrupt_question" || exit 1
  t send-keys -t ce C-c
  expect_restored ce 130
  cmp -s "$dir/lodex.par" "$data/lodex.par" || fail "editor Ctrl-C: lodex.par changed"
  # The equation entry after a value: the same.
  dir=$(workdir interrupt2)
  run cq "$dir" "trap : INT; ./lodex"
  wait_menu cq || exit 1
  t send-keys -t cq Enter
  choose_entry cq 0 || exit 1
  wait_order cq || exit 1
  type_line cq "2 5"
  wait_for cq "a[1,2]=" || exit 1
  t send-keys -t cq -l "7"
  wait_for cq "a[1,2]=7" || exit 1
  t send-keys -t cq C-c
  wait_for cq "$interrupt_question" || exit 1
  # Another key goes on, the 7 still typed.
  t send-keys -t cq x
  wait_line cq 24 "" || exit 1
  t send-keys -t cq -l "8"
  wait_for cq "a[1,2]=78" || exit 1
  t send-keys -t cq C-c
  wait_for cq "$interrupt_question" || exit 1
  t send-keys -t cq C-c
  expect_restored cq 130
  cmp -s "$dir/lodex.dat" "$data/lodex.dat" || fail "entry Ctrl-C: lodex.dat changed"
  # Nothing typed yet: Ctrl-C ends lodex at once.
  dir=$(workdir interrupt3)
  run cn "$dir" "trap : INT; ./lodex"
  wait_menu cn || exit 1
  t send-keys -t cn Enter
  choose_entry cn 0 || exit 1
  wait_order cn || exit 1
  t send-keys -t cn C-c
  expect_restored cn 130
  ;;

*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac

[ "$failures" = 0 ] && echo "entry $case: all checks passed"
exit $((failures > 0))
