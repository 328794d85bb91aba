#!/usr/bin/env bash
# The graphs command of the real lodex in a real terminal (a private tmux
# server, 80 x 43 for the scheme editor), with the real lodex1 and curvex.
# No display is named, so curvex writes its chart as the PNG that
# CURVEX_PNG names and waits for Enter on the terminal. One case a run:
#   scheme_graphs    a scheme task from the editor (t_k made 5), analysis,
#                    graphs: points 22, 1 and 5, the chart, a second pass
#                    whose ignored keys say why, with point 1 alone, Esc,
#                    the exit
#   equation_graphs  an equation task of order 8: its eight states in two
#                    charts of six and two, one after the other, each told
#                    on the terminal with what the phases do
# Exit 77 means tmux is missing (the test is skipped).
set -u
lodex=$1 lodex1=$2 curvex=$3 data=$4 case=$5
command -v tmux >/dev/null || exit 77

root=$(mktemp -d)
sock="lodex-graphs-$case-$$"
scratch=$root
# shellcheck source=../lib/tmux.sh
source "$(dirname "$0")/../lib/tmux.sh"
# shellcheck source=../lib/shell.sh
source "$(dirname "$0")/../lib/shell.sh"

dir=$(workdir work)

t new-session -d -s main -x 80 -y 43 -n idle "sleep 300"
t new-window -d -n g -c "$dir" -e LANG=C.UTF-8 -e PATH=/usr/bin:/bin \
  -e CURVEX_PNG=chart.png \
  "stty -g > $root/g.before; unset DISPLAY WAYLAND_DISPLAY; '$lodex';"\
" echo exit=\$?; stty -g > $root/g.after; sleep 120"

# The main menu with item $1 highlighted: its help line is on row 25.
wait_item() { wait_for g "$1"; }
# Waits for the file to appear (up to 10 s).
wait_file() {
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "$1 never appeared"
  return 1
}
# The viewer is up and its chart written: checks the PNG, ends the viewer.
chart() {
  wait_for g "График записан в файл chart.png. Enter - выход." || return 1
  wait_file "$dir/chart.png" &&
    { [ "$(head -c 4 "$dir/chart.png" | tail -c 3)" = PNG ] ||
        fail "chart.png is not a PNG"; }
}
end_chart() {
  rm -f "$dir/chart.png"
  t send-keys -t g Enter
}
header() { head -1 "$dir/lodex1.tab" | tr -d '\r'; }
# The graph table's header for the given captions (7 characters each).
want_header() {
  local line="          t          " last=$#
  for ((i = 1; i < last; i++)); do line+=" ${!i}"; done
  printf '%s' "$line        ${!last}      "
}
selection() { wait_for g "для работы со схемой"; }

wait_item "Ввод или обновление исходных данных"
case $case in
scheme_graphs)
  # The editor: the times table (Space twice), t_k (the fourth row) made 5,
  # then F2 writes the task and the parameter file.
  t send-keys -t g Enter
  wait_for g "СТРУКТУРНАЯ СХЕМА" && t send-keys -t g Enter
  wait_for g "ВРЕМЕННЫЕ ИНТЕРВАЛЫ" || exit 1
  t send-keys -t g Space Space Enter
  wait_for g "- Изменить" || exit 1
  t send-keys -t g Down Down Down Enter 5 Enter Escape F2
  wait_for g "           НАЗАД" && t send-keys -t g Down Enter
  wait_item "Ввод или обновление исходных данных" || exit 1
  [ "$(sed -n 32p "$dir/lodex.par" | tr -d '\r')" = " 5.00000000000000E+0000" ] ||
    fail "the editor did not save t_k = 5"

  # The analysis, then the graphs.
  t send-keys -t g Down Enter
  wait_analysed "$dir"
  wait_item "Запуск программы анализа системы" || exit 1
  t send-keys -t g Down Down Enter
  selection || exit 1
  # 20 + 20 lines for acceleration and braking, 60 for the free run to 5.
  [ "$(($(wc -l < "$dir/lodex.tab") - 1))" = 100 ] ||
    fail "the motion table holds $(($(wc -l < "$dir/lodex.tab") - 1)) lines"

  # Points 22, 1 and 5: left to 22, Enter, right to 1, Enter, right to 5,
  # Enter.
  t send-keys -t g Left Enter Right Enter Right Right Right Right Enter F2
  chart || exit 1
  [ "$(header)" = "$(want_header alpha_o "  M_d  " "  teta ")" ] ||
    fail "first pass header: '$(header)'"
  [ "$(wc -l < "$dir/lodex1.fmt")" = 4 ] || fail "lodex1.fmt: not 4 lines"
  grep -q "teta  ..........  4" "$dir/lodex1.fmz" || fail "lodex1.fmz: no teta"
  end_chart

  # A second pass: the motion table stays, the graph table is remade.
  selection || exit 1
  [ ! -e "$dir/lodex1.fmt" ] || fail "lodex1.fmt left after the viewer"
  # Keys that do nothing here say why: F2 with nothing chosen, a letter.
  t send-keys -t g F2
  wait_for g "Ничего не выбрано: выберите точку клавишей Enter, затем F2" ||
    exit 1
  t send-keys -t g x
  wait_for g "Эта клавиша здесь не действует" || exit 1
  t send-keys -t g Enter F2
  chart || exit 1
  [ "$(header)" = "$(want_header "  M_d  ")" ] ||
    fail "second pass header: '$(header)'"
  end_chart
  selection && t send-keys -t g Escape
  wait_item "Выбор и показ графиков" && t send-keys -t g Down Enter
  ;;

equation_graphs)
  # An upper bidiagonal task of order 8 with distinct real roots, written
  # as plain numbers.
  {
    echo 8
    for i in 1 2 3 4 5 6 7 8; do
      for j in 1 2 3 4 5 6 7 8; do
        if [ "$i" = "$j" ]; then echo "-$i"
        elif [ "$j" = $((i + 1)) ]; then echo 0.75
        else echo 0; fi
      done
    done
    for i in 1 2 3 4 5 6 7 8; do echo "$i"; done
    printf '0\n1\n2\n4\nMaking Wellcome\n'
  } | sed 's/$/\r/' > "$dir/lodex.dat"
  t send-keys -t g Down Enter
  wait_analysed "$dir"
  wait_item "Запуск программы анализа системы" || exit 1
  t send-keys -t g Down Down Enter
  chart || exit 1
  screen g | grep -qF "Показ 1 из 2: X(1)-X(6); при t_r X(8) := -X(8), при t_t X(7), X(8) := 0" ||
    fail "the first chart's states and phases are not told"
  [ "$(header)" = "$(want_header "X(1)   " "X(2)   " "X(3)   " "X(4)   " \
    "X(5)   " "X(6)   ")" ] || fail "first chart header: '$(header)'"
  [ "$(wc -l < "$dir/lodex.fmt")" = 9 ] || fail "lodex.fmt: not 9 lines"
  end_chart
  chart || exit 1
  [ "$(header)" = "$(want_header "X(7)   " "X(8)   ")" ] ||
    fail "second chart header: '$(header)'"
  [ "$(wc -l < "$dir/lodex1.tab")" = 91 ] || fail "second chart: not 90 points"
  end_chart
  wait_item "Выбор и показ графиков" && t send-keys -t g Down Enter
  ;;
esac

expect_restored g 0
for f in lodex.fmt lodex.fmz lodex1.fmt lodex1.fmz; do
  [ ! -e "$dir/$f" ] || fail "$f left behind"
done
# Each command put the motion file back at its after-analysis counter.
[ "$(head -1 "$dir/lodex.mot" | tr -d '\r')" = 2 ] || fail "lodex.mot not at 2"
[ "$failures" = 0 ] || { screen g >&2; exit 1; }
